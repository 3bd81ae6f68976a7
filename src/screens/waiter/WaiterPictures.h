#pragma once
// The pictures of the waiter screens, carried inside the program as their files' bytes: the
// bill menu's 64 x 64 PNG icons "billprintservice", "prebill", "payment", "cancelbill",
// "printclose", "discount", "more" and "divbill", and the payment dialog's "cash", "card",
// "save" and "notsave".
#include <string_view>

// The file's bytes; empty for an unknown name.
std::string_view WaiterPicture(std::string_view name);
