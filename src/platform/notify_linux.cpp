// Notice of changed files on Linux: inotify, on the folders the files are in,
// so that a file renamed over, deleted or made again is still seen.
#include "platform/platform.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

// Each file by its folder, as named, and its name there.
struct WatchedName {
    std::string folder, name;
    int wd;
};

struct PlatformFileWatch {
    int fd;
    std::vector<WatchedName> names;
    bool stale;  // a folder was moved or removed: watched again by its name
};

// What a save does to a file, whichever way an editor saves: written and
// closed, moved in (a new file renamed over it), made, removed or moved away,
// and its times set (touch: the modification time alone is told as a write,
// IN_MODIFY, both times as IN_ATTRIB). And the folder itself moved away.
static const uint32_t noticedEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                      IN_ATTRIB | IN_MODIFY | IN_MOVE_SELF;

// Watches each file's folder by its name now; false when one cannot be
// watched (it is not there), to be tried again.
static bool watchFolders(PlatformFileWatch* watch)
{
    for (WatchedName& name : watch->names) {
        if (name.wd >= 0)
            inotify_rm_watch(watch->fd, name.wd);
        name.wd = -1;
    }
    // Both files in one folder share its watch: inotify hands the same
    // descriptor back for a folder it watches already.
    for (WatchedName& name : watch->names)
        if ((name.wd = inotify_add_watch(watch->fd, name.folder.c_str(), noticedEvents)) < 0)
            return false;
    return true;
}

PlatformFileWatch* platformWatchFiles(const std::vector<std::string>& paths)
{
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto* watch = new PlatformFileWatch{fd, {}, false};
    for (const std::string& path : paths) {
        std::filesystem::path file(path);
        std::string folder = file.parent_path().empty() ? "." : file.parent_path().string();
        watch->names.push_back({folder, file.filename().string(), -1});
    }
    if (!watchFolders(watch)) {
        platformEndFileWatch(watch);
        return nullptr;
    }
    return watch;
}

bool platformFilesChanged(PlatformFileWatch* watch)
{
    bool changed = false;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        ssize_t n = read(watch->fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            // Events lost to a full queue may have been ours; a folder moved
            // or removed (its watch then ends) holds the files no more.
            if (event->mask & (IN_Q_OVERFLOW | IN_MOVE_SELF | IN_IGNORED))
                changed = true;
            if (event->mask & (IN_MOVE_SELF | IN_IGNORED))
                watch->stale = true;
            if (event->len == 0)
                continue;
            for (const WatchedName& name : watch->names)
                if (name.wd == event->wd && name.name == event->name)
                    changed = true;
        }
    }
    if (watch->stale && watchFolders(watch))
        watch->stale = false;
    return changed;
}

void platformEndFileWatch(PlatformFileWatch* watch)
{
    if (!watch)
        return;
    close(watch->fd);
    delete watch;
}
