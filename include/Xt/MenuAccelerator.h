// Accelerators of our menu tables are written "Alt <Key> u". Motif's
// parser takes no blank after "<Key>", so they are given to it as
// "Alt <Key>u".
#ifndef QV_MENU_ACCELERATOR_H
#define QV_MENU_ACCELERATOR_H

#include <string>

inline std::string motifAccelerator(const char *text)
{
    std::string spec;
    for (const char *c = text; *c != '\0'; ++c)
        if (!(*c == ' ' && !spec.empty() && spec.back() == '>'))
            spec += *c;
    return spec;
}

#endif
