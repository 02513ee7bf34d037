// Notice of changed files where the program asks the system for none: the
// watch looks at the files' status a few times a second instead.
#include "platform/platform.h"

struct PlatformFileWatch {};

PlatformFileWatch* platformWatchFiles(const std::vector<std::string>&)
{
    return nullptr;
}

bool platformFilesChanged(PlatformFileWatch*)
{
    return false;
}

void platformEndFileWatch(PlatformFileWatch* watch)
{
    delete watch;
}
