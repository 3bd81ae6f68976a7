#pragma once
// The pictures of the login screen and the main menu, carried inside the program as their
// files' bytes: the icons "tables", "openbills", "inventory", "invoice01", "invoice05",
// "invoice04", "pricecheck" (64 x 64 PNG) and the JPEG pictures "login" and "setting".
#include <string_view>

// The file's bytes; empty for an unknown name.
std::string_view ShellPicture(std::string_view name);
