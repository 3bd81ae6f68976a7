#pragma once
// Names of the demo data the waiter-screen tests use.
namespace waitertest {

inline const char* const kOlena = "5551234";   // edititem, cancelitem; not NOTOWNERTABLE
inline const char* const kAndrii = "2222";     // every bill right
inline const char* const kOlenaName = "Олена Коваль";
inline const char* const kAndriiName = "Андрій Мельник";
inline const char* const kMainHall = "Основний зал";
inline const char* const kTerrace = "Тераса";
inline const char* const kNotOwnerRight =
    "lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_NOTOWNERTABLE";
inline const char* const kClaimed = "Помилка! Інший користувач редагує дані!";

}  // namespace waitertest
