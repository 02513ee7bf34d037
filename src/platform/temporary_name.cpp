// The one form of the program's temporary files: the same on every platform,
// so that a leftover is known for what it is wherever it was written.
#include "platform/platform.h"

#include <cstring>

static const char temporaryPrefix[] = ".noisesphere-";
static const char temporarySuffix[] = ".partial";
static const size_t temporaryLetters = 6;

std::string platformTemporaryTemplate(const std::string& folder)
{
    return folder + temporaryPrefix + std::string(temporaryLetters, 'X') + temporarySuffix;
}

int platformTemporarySuffixLength()
{
    return int(std::strlen(temporarySuffix));
}

bool platformIsTemporaryName(const std::string& name)
{
    size_t prefix = std::strlen(temporaryPrefix), suffix = std::strlen(temporarySuffix);
    if (name.size() != prefix + temporaryLetters + suffix || name.compare(0, prefix, temporaryPrefix) != 0 ||
        name.compare(prefix + temporaryLetters, suffix, temporarySuffix) != 0)
        return false;
    // mkstemps's letters and digits, in ASCII whatever the locale.
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    return name.find_first_not_of(letters, prefix) == prefix + temporaryLetters;
}
