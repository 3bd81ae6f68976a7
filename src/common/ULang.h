#pragma once
// Display texts: every caption, label, column title and message the user sees comes from here,
// in the language of the calling session.
#include <string>
#include <string_view>

// The text of Key for the calling thread's session: its language slot, application type and
// client info. Outside a session it answers as slot 1 with the application type "velmora" and
// no client info. Never fails; a key without a text comes back unchanged.
std::string LangText(std::string_view Key);

// The same with the session's values given: Lang is the language slot (0 and 1 Ukrainian,
// 2 Hungarian, 3 English, anything else no language), AppType the configured application type,
// ClientInfo the client's browser and address line.
std::string LangTextFor(std::string_view Key, int Lang, std::string_view AppType,
                        std::string_view ClientInfo);
