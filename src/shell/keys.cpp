// Keys by the letter they type.
//
// GLFW names keys by their place on a US keyboard; the program wants the key
// that types a given letter in the active layout, wherever it sits. Each letter
// keeps the key it was last found on; every read checks that key's name (one
// table lookup in the window library) and searches again only when it changed.
// No name is asked for before a key that a letter can lie on has first gone
// down (held, or told pressed): until a keyboard has been seen the window
// library may have no layout to name keys by, and GLFW's Wayland build then
// crashes (a compositor with no keyboard at all, as a kiosk or a remote
// session may be, never sends one).
#include "shell/shell.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// For each letter 'a' + n: the key last found for it, and the name that key had
// then. A key whose name has changed since means the layout has changed.
static int letterKey[26];
static char letterKeyName[26][8];

// Whether a key that a letter can lie on has been down since start-up: the
// window library's key state, polled, or its record of keys pressed.
static bool letterRangeKeySeen = false;

bool keyDown(const ProgramWindow& window, int key)
{
    return windowOpen(window) && glfwGetKey(window.window, key) == GLFW_PRESS;
}

static const char* keyName(int key)
{
    const char* name = glfwGetKeyName(key, 0);
    return name ? name : "";
}

// The key that types `lower` in the active layout. A layout with no such key
// (a Cyrillic one, say) falls back to the letter's place on a US keyboard,
// which is where the Latin legend is printed.
static int findLetterKey(char lower)
{
    for (int key = GLFW_KEY_SPACE; key <= GLFW_KEY_WORLD_2; key++) {
        const char* name = keyName(key);
        if (name[0] == lower && name[1] == '\0')
            return key;
    }
    return GLFW_KEY_A + (lower - 'a');
}

// Whether any key that findLetterKey can return is down, or has gone down
// since the window's loop last took the keys pressed.
static bool letterRangeKeyDown(const ProgramWindow& window)
{
    for (int key = GLFW_KEY_SPACE; key <= GLFW_KEY_WORLD_2; key++)
        if (keyDown(window, key) || window.keysPressed.test(size_t(key)))
            return true;
    return false;
}

// The key that types `letter` in the active layout, or -1 for no letter, or
// while no key a letter can lie on has been down.
static int keyOfLetter(const ProgramWindow& window, char letter)
{
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    if (lower < 'a' || lower > 'z')
        return -1;
    // Every key a letter can be found on is in that range: while none of them
    // has been down, neither has the letter's.
    if (!letterRangeKeySeen && !(letterRangeKeySeen = letterRangeKeyDown(window)))
        return -1;
    int& key = letterKey[lower - 'a'];
    char* name = letterKeyName[lower - 'a'];
    if (key == 0 || std::strncmp(keyName(key), name, sizeof letterKeyName[0]) != 0) {
        key = findLetterKey(lower);
        std::snprintf(name, sizeof letterKeyName[0], "%s", keyName(key));
    }
    return key;
}

bool letterKeyDown(const ProgramWindow& window, char letter)
{
    int key = keyOfLetter(window, letter);
    return key >= 0 && keyDown(window, key);
}

KeyRead readKey(const ProgramWindow& window, int key)
{
    if (key < 0)
        return {};
    return {keyDown(window, key), window.keysPressed.test(size_t(key))};
}

KeyRead readLetterKey(const ProgramWindow& window, char letter)
{
    return readKey(window, keyOfLetter(window, letter));
}

bool actsOnce(KeyRead key, bool* wasDown)
{
    bool acts = key.pressed || (key.held && !*wasDown);
    *wasDown = key.held;
    return acts;
}

void takeKeysPressed(ProgramWindow* window)
{
    window->keysPressed.reset();
}
