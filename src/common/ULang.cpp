/*
 * Turns a text key into the text shown to the user in one of the table's languages. A fixed table
 * of entries is indexed once, with keys matched regardless of ASCII letter case. Three keys are
 * instead computed from the session's application type and client info. LangText reads the
 * language slot and those values from the calling thread's session context, while LangTextFor
 * takes them as arguments; both check the computed keys before the table. Every miss answers with
 * the key exactly as the caller passed it: an unknown key, a language slot outside 0 to 3, or a
 * null text.
 */
#include "common/ULang.h"

#include <cstddef>
#include <unordered_map>

#include "platform/rtl/Text.h"
#include "platform/web/SessionContext.h"

namespace {

// One key with its text in each language; nullptr where the language has no text for it.
struct LangEntry {
  // A view of a string literal, so it lives for the whole program and the index can hold views of
  // it without copying.
  std::string_view Key;
  // The three texts follow the slot order BlockText maps: Ukrainian for slots 0 and 1, Hungarian
  // for 2, English for 3. A null pointer makes the lookup return the key instead.
  const char* Ukr;
  const char* Hun;
  const char* Eng;
};

// Texts are returned byte for byte, trailing spaces included ("DISCOUNT" gives "Discount " in slot
// 3). Texts holding %s, or ending in ": ", are left for the caller to fill or append to. Keys must
// stay distinct under ASCII case folding: of two keys that fold alike, the later one can never be
// found.
constexpr LangEntry kEntries[] = {
    {"lmxresource.vlm_res_kassalmxresource.vlm_res_mw_sale", "Продаж", "Értékesítés ", "Sale"},
    {"lmxresource.lmx_cash_list", "Клубні картки", "Kedvezményes klubkártyák", "Discount card"},
    {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_NOTOWNERTABLE",
     "Редагування не своїх замовлень", "Más felhasználó nyugtáinak módosítása",
     "Modify not ownered bills"},
    {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_edititem", "Редагування",
     "Pozició módosítása", "Modify"},
    {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_editprinted",
     "Редагування після друку службового замовлення", "Pozició szerekesztése nyomtatás után",
     "Modify after service printing"},
    {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_EDITAFTERPRINTINVOICE",
     "Редагування після друку попереднього чеку", "Nyugta módosítása Előnyugrta nyomtatása után",
     "Change the receipt after printing the previous receipt to the customer"},
    {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_cancelitem",
     "Скасовувати позицію", "Pozició visszavonása", "Cancel row"},
    {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_cancelprinted",
     "Скасовувати позицію після друку службового замовлення", "Pozició visszavonása nyomtatás után",
     "Cancel row after service printing"},
    {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_beforebill",
     "Друк попереднього замовлення", "Előnyugta nyomtatása a vendég számára",
     "Print the previous reciept to the client"},
    {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_PRINTBEFOREAGAIN",
     "Повторний друк попереднього замовлення", "Az előnyugta újranyomtatása",
     "Double printing the previous reciept to the client"},
    {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_SAVEINVOICENOTPRINTED",
     "Друк попереднього замовлення без друку службового замовлення",
     "Nyugta lezárása. Nyomtatás kihagyása", "Close bill without printing service order"},
    {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_cancelinvoice", "Скачувати чек",
     "Törlése", "Cancel bill"},
    {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_cancelinvoiceprinted",
     "Скачувати чек після друку", "Nyugta visszavonása nyomtatás után",
     "Cancel bill after printing"},
    {"FONTVIEW", "Масштаб", "Nagyítás", "Zoom"},
    {"SEARCH", "Пошук", "Keresés", "Search"},
    {"CANCELITEM", "Скасувати рядок в чеку ", "Pozició visszavonása", "Cancel the bill row"},
    {"CANCELINVOICE", "Скасувати рахунок ", "Számla visszavonása ", "Cancel bill "},
    {"DISCOUNT", "Знижка ", "Kedvezmény ", "Discount "},
    {"PAY", "Оплата ", "Fizetés ", "Payment "},
    {"PRINTBEFORE", "Друк рахунку", "Számla nyomtatása", "Print bill"},
    {"mlogin", "Ім’я", nullptr, "Name"},
    {"accessdenide", "Дана функція не доступна", "Ez a függvény nem érhető el", "Access denided"},
    {"people", "Кількість гостей ", "Vendégek száma ", "Guests count "},
    {"wait", "Зачекайте будь ласка...", "Kérjük, várjon...", "Wait please..."},
    {"LoginForm", "Вхід", "Bejelentkezés", "Login"},
    {"login", "Вхід", "Bejelentkezés", "Login"},
    {"setting", "Налаштування", "Beállítások", "Setting"},
    {"password", "Пароль", "Jelszó", "Password"},
    {"enter", "Увійти", "Belépés", "Login"},
    {"cancel", "Закрити", "Mégse", "Exit"},
    {"SALEAMOUNT", "Сума", "Összeg", "Amount"},
    {"NOTACTIVETED", "Доступ заблоковано", "A hozzáférés le van tiltva", "Access denided"},
    {"NOTWORKTIME", "Не ваш робочий день", "Nem a te munkanapod", "You are not working today"},
    {"PASSWORDISINCORRECT", "Пароль не вірний", "A jelszó helytelen", "Password is incorrect"},
    {"theme", "Тема", "Téma", "Theame"},
    {"language", "Мова", "Nyelv", "Language"},
    {"save", "Зберегти", "Mentés", "Save"},
    {"map", "Мапа", "Térkép", "Map"},
    {"list", "Список", "Lista", "List"},
    {"tables", "Столи", "Asztalok", "Tables"},
    {"hall", "Зал", "Terem", "Hall"},
    {"openbills", "Відкриті рахунки", "Nyitott számlák", "Active bills"},
    {"table", "Стіл", "Asztal", "Table"},
    {"chiar", "Місце", "Hely", "Place"},
    {"waitername", "Персонал", "Személyzet", "Staff"},
    {"btnclose", "Закрити", "Bezárás", "Close"},
    {"TEXT", "Найменування", "Név", "Item"},
    {"saleprice", "Ціна", "Ár", "Price"},
    {"costamount", "Сума закупки", "Beszerzés összesen", "Delivery amount"},
    {"costprice", "Ціна закупки", "Beszerzési ár", "Delivery Price"},
    {"salepricedoc", "Ціна продажу", "Eladási ár", "Sale Price"},
    {"clubcard", "Дисконтна картка", "Kedvezménykártya", "Discount card"},
    {"idcolor", "Тип постачання", "Szállítás típusa", "Delivery type"},
    {"barcode", "Штрих-код", "Vonalkód", "Barcode"},
    {"iddate", "Дата", "Dátum", "Date"},
    {"iddepot", "Підрозділ", "Részleg", "Department"},
    {"iddepotin", "Куди", "Hová", "To"},
    {"iddepotout", "Звідки", "Honnan", "From"},
    {"idsupplier", "Постачальник", "Szállító", "Supplier"},
    {"idno", "№", "Szám", "No."},
    {"pricecheck", "Перевірка ціни", "Árellenőrzés", "Price check"},
    {"invoice05", "Переміщення", "Áthelyezés", "Transfer"},
    {"invoice04", "Списання", "Selejtezés", "Write-off"},
    {"inventory", "Інвентаризація", "Leltárív", "Inventory"},
    {"invoice01", "Прихід", "Raktári bevételi bizonylat", "Goods receipt"},
    {"inventories", "Список документів", "Bizonylatok listája", "Document list"},
    {"invoice01s", "Список документів", "Bizonylatok listája", "Document list"},
    {"description", "Примітка", "Megjegyzés", "Note"},
    {"new", "Новий", "Új", "New"},
    {"edit", "Редагування", "Szerkesztés", "Edit"},
    {"deleterow", "Видалити", "Törlés", "Delete"},
    {"editrow", "Змінити", "Módosítás", "Modify"},
    {"copyrow", "Копіювати рядок", "Sor másolása", "Copy row"},
    {"billamount", "Разом", "Összesen", "Total"},
    {"Item", "Позиція", "Tétel", "Item"},
    {"quantity", "Кількість", "Mennyiség", "Quantity"},
    {"qt", "К-сть", "Menny.", "Qt"},
    {"qtinv", "Кількість рахунків", "Számlák száma", "Bills count"},
    {"notsave", "Скасувати", "Mégse", "Cancel"},
    {"billpayment", "Оплата", "Fizetés", "Payment"},
    {"billpaymentamount", "Сума оплати", "Fizetett összeg", "Payment amount"},
    {"billpaymentreturn", "Решта", "Visszajáró", "Change"},
    {"billprintservice", "Друк службового замовлення", "Rendelési bon nyomtatása",
     "Print service bill"},
    {"CancelBillAsk?", "Скасувати чек? Ви впевнені?",
     "Megszakítja az ellenőrzést? Biztos vagy ebben?", "Cancel bill? Are you sure?"},
    {"Cash", "Готівка", "Készpénz", "Cash"},
    {"Creditcard", "Кредитна картка", "Hitelkártya", "Credit card"},
    {"cardholder", "Клієнт", "Ügyfél", "Customer"},
    {"amounttopay", "До сплати", "Fizetendő", "To be paid"},
    {"billsaleamount", "Разом", "Összesen", "Total"},
    {"carddiscount", "Знижка %", "Kedvezmény %", "Discount %"},
    {"divbill", "Розділити рахунок", "Számla megosztása", "Devide bill"},
    {"billCancel", "Скасувати рахунок", "Számla visszavonása", "Cancel bill"},
    {"Pay1", "До сплати", "До сплати", "До сплати"},
    {"Pay2", "Сума сплати", "Сума сплати", "Сума сплати"},
    {"Pay3", "Оплата", "Оплата", "Оплата"},
    {"posnameisempty", "Помилка! В налаштуваннях не вказано і`мя терміналу!",
     "Hiba! A terminálnév nincs megadva a beállításokban!", "Error! POS name is empty!"},
    {"opensaleshiftnotfound", "Помилка! Відкрийте торгову зміну на основновному терміналі!",
     "Hiba! Nyiss kereskedési műszakot a főterminálon!", "Error! Active saleshift is not found!"},
    {"opensaleshiftistoolong",
     "Помилка! Зміна триває більше 24 годин. Необхідно закрити зміну на основному терміналі!",
     "Hiba! A műszak több mint 24 óráig tart. Le kell zárni a műszakot a főterminálon!",
     "Error! The saleshift has been running for more than 24 hours. To continue work, it is "
     "necessary to close the current shift and open a new one. Use the Close Change command."},
    {"Reason", nullptr, nullptr, "Reason "},
    {"AFTERBILL", nullptr, nullptr, "Close bill"},
    {"DEVINVOICE", nullptr, nullptr, "Devide bill"},
    {"INFO", nullptr, nullptr, "Summary"},
    {"IDDATEOPEN", nullptr, nullptr, "Date"},
    {"POSNAME", nullptr, nullptr, "POS"},
    {"mainform", nullptr, nullptr, "Service"},
    {"bill1", nullptr, nullptr, "Bill"},
    {"bill2", nullptr, nullptr, "New bill"},
    {"menu", nullptr, nullptr, "Menu"},
    {"menuname", nullptr, nullptr, "Menu groups"},
    {"btnbill", nullptr, nullptr, "Bill"},
    {"btngrp", nullptr, nullptr, "Menu groups"},
    {"TEXTmenu", nullptr, nullptr, "Description"},
    {"newrow", nullptr, nullptr, "New row"},
    {"bill", nullptr, nullptr, "Bill"},
    {"billno", nullptr, nullptr, "No:"},
    {"billrow", nullptr, nullptr, "Current item"},
    {"comment", nullptr, nullptr, "Comment"},
    {"BillFunc", nullptr, nullptr, "Bill functions"},
    {"billdiscount", nullptr, nullptr, "Discount"},
    {"billPrintX", nullptr, nullptr, "Print customer bill"},
    {"billPrintZ", nullptr, nullptr, "Close bill"},
    {"billhidemenu", nullptr, nullptr, "Hide menu"},
    {"CancelBillRowAsk?", nullptr, nullptr, "Delete row? Are you sure?"},
    {"cardnotfound", nullptr, nullptr, "Card number is not valid or card has been locked"},
    {"editbill", nullptr, nullptr, "Comment"},
    {"printedbills", nullptr, nullptr, "Readiness"},
    {"printedbills1", nullptr, nullptr, "New"},
    {"printedbills2", nullptr, nullptr, "Inprogress"},
    {"printedbills3", nullptr, nullptr, "Ready"},
    {"cardnumber", nullptr, nullptr, "Card number"},
    // Saving a bill row.
    {"billrowbusy", "Інший офіціант саме змінює цей рахунок, рядок не збережено. Спробуйте ще раз.",
     "Egy másik pincér éppen módosítja ezt a számlát, a tétel nincs mentve. Próbálja újra.",
     "Another waiter is changing this bill right now; the row was not saved. Please try again."},
    // A kitchen ticket whose rows other sessions kept locked.
    {"ticketsbusy",
     "Інший офіціант саме друкує або змінює цей рахунок: квиток для кухні не надруковано.",
     "Egy másik pincér éppen nyomtatja vagy módosítja ezt a számlát: a konyhai bon nem készült "
     "el.",
     "Another waiter is printing or changing this bill right now: the kitchen ticket was not "
     "printed."},
    // A close, a cancel, a discount or a payment that other sessions kept out of the bill.
    {"billbusy",
     "Інший офіціант саме друкує або змінює цей рахунок, рахунок не змінено. Спробуйте ще раз.",
     "Egy másik pincér éppen nyomtatja vagy módosítja ezt a számlát, a számla nem változott. "
     "Próbálja újra.",
     "Another waiter is printing or changing this bill right now; the bill was not changed. "
     "Please try again."},
    // A pre-bill that printed while other sessions kept its mark out of the bill.
    {"prebillnotmarked",
     "Передрахунок надруковано, але інший офіціант саме змінює цей рахунок: його не позначено як "
     "надрукований. Надрукуйте його ще раз.",
     "Az előszámla elkészült, de egy másik pincér éppen módosítja ezt a számlát: nincs "
     "nyomtatottként megjelölve. Nyomtassa ki újra.",
     "The pre-bill was printed, but another waiter is changing this bill right now: it is not "
     "marked as printed. Please print it again."},
    {"billrowchanged",
     "Інший офіціант змінив цей рядок. Показано його поточні значення, змініть їх ще раз.",
     "Egy másik pincér módosította ezt a tételt. A jelenlegi értékei láthatók, módosítsa újra.",
     "Another waiter has changed this row. Its current values are shown; please edit them "
     "again."},
    {"billrowtoolarge", "Кількість завелика для цього рахунку. Найбільша можлива кількість: ",
     "A mennyiség túl nagy ehhez a számlához. A legnagyobb elfogadható mennyiség: ",
     "The quantity is too large for this bill. The largest quantity accepted: "},
    // Stock row saves.
    {"stockcountbound", "Кількість не може бути більшою за %s.", "A mennyiség legfeljebb %s lehet.",
     "The quantity cannot be more than %s."},
    {"stocknotacount", "«%s» — не кількість. Введіть число.",
     "„%s” nem mennyiség. Írjon be egy számot.", "'%s' is not a quantity. Enter a number."},
    {"stocknotfound", "Товар «%s» не знайдено.", "Nincs találat erre: „%s”.",
     "No item found for '%s'."},
    {"stockrownotsaved", "Рядок не збережено: база даних не прийняла підсумки документа.",
     "A sor nem mentődött: az adatbázis nem fogadta el a bizonylat összesítőit.",
     "The row was not saved: the database refused the document's totals."},
    // The order screen's section label, the message boxes' buttons, the open-bills message.
    {"menusection", "Розділ", "Kategória", "Section"},
    {"btnok", "OK", "OK", "OK"},
    {"btncancel", "Скасувати", "Mégse", "Cancel"},
    {"btnyes", "Так", "Igen", "Yes"},
    {"btnno", "Ні", "Nem", "No"},
    {"billgone", "Рахунок уже закрито або перенесено", "A számlát már lezárták vagy áthelyezték",
     "The bill has already been closed or moved"},
    // The hall plan and a table's bill that could not be read (not for want of the database).
    {"hallsnotopened", "Не вдалося відкрити зали", "A termek nem nyithatók meg",
     "Can not open halls "},
    {"billnotopened", "Не вдалося відкрити рахунок", "A számla nem nyitható meg",
     "Can not open bill "},
    // A lost database connection and a card payment held until the database is back.
    {"DBUNREACHABLE", "Немає зв'язку з базою даних, спробуйте ще раз",
     "Az adatbázis nem érhető el, próbálja újra", "The database cannot be reached, try again"},
    {"BANKRESULTHELD",
     "Оплату цим терміналом проведено, вона ще не записана в рахунок: повторно сплатити не можна",
     "Ezzel a terminállal a fizetés megtörtént, de még nincs a számlára írva: újra nem fizethető",
     "This terminal's payment was made and is not stored on the bill yet: it cannot be paid "
     "again"},
};

// Upper-cases only the 26 ASCII letters. Every other byte, including each byte of a UTF-8
// sequence, passes through unchanged. So "search" and "SEARCH" fold alike, while non-ASCII letters
// keep their case.
char FoldAscii(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Keys match with ASCII letters folded, so the hash folds them the same way.
struct FoldedHash {
  // Applies the 64-bit FNV-1a steps (xor in a byte, then multiply by the prime) to the folded
  // bytes, so "Search" and "SEARCH" hash identically. The rule to keep is that any two strings
  // FoldedEqual calls equal must hash equal. If the set of characters rtl::SameText treats as
  // equal ever changes, FoldAscii has to change with it; otherwise a lookup lands in another
  // bucket and falls back to the key.
  size_t operator()(std::string_view s) const noexcept {
    size_t h = 14695981039346656037ull;
    for (char c : s) {
      // The cast to unsigned char keeps bytes above 0x7F from sign-extending and flipping the
      // upper bits of the hash.
      h ^= static_cast<unsigned char>(FoldAscii(c));
      h *= 1099511628211ull;
    }
    return h;
  }
};

struct FoldedEqual {
  // Decides a match among keys that share a bucket. A probe that differs from a table key only in
  // ASCII case is a hit.
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    return rtl::SameText(a, b);
  }
};

using LangIndex = std::unordered_map<std::string_view, const LangEntry*, FoldedHash, FoldedEqual>;

// Built once on first use; every session reads it afterwards without a lock.
const LangIndex& Index() {
  // The language runs this initialiser once, even under concurrent first calls. That is what lets
  // every later read go without a lock: nothing after this point modifies the map.
  static const LangIndex index = [] {
    LangIndex m;
    // Reserving room for every entry up front means building the index never rehashes.
    m.reserve(std::size(kEntries));
    // The map stores the key view and a pointer into kEntries. Both stay valid for the program's
    // lifetime because the array has static storage.
    for (const LangEntry& e : kEntries) m.emplace(e.Key, &e);  // the first of equal keys wins
    return m;
  }();
  return index;
}

// Picks one text column by language slot. For slots outside 0 to 3 it gives null, but TableText
// never gets there because it returns the key before the lookup.
const char* BlockText(const LangEntry& e, int Lang) {
  switch (Lang) {
    case 0:  // Russian screens share the Ukrainian texts
    case 1:
      return e.Ukr;
    case 2:
      // Null for some keys: on a Hungarian screen "mlogin" therefore comes back as "mlogin".
      return e.Hun;
    case 3:
      return e.Eng;
    default:
      return nullptr;
  }
}

std::string TableText(std::string_view Key, int Lang) {
  // Out-of-range slots skip the index entirely.
  if (Lang < 0 || Lang > 3) return std::string(Key);
  const LangIndex& index = Index();
  auto it = index.find(Key);
  // On a miss the key is returned as written, not upper-cased. TableText("nokey", 3) gives
  // "nokey", while TableText("search", 3) gives "Search" through folding.
  if (it == index.end()) return std::string(Key);
  const char* text = BlockText(*it->second, Lang);
  // A null text falls back the same way. TableText("bill1", 2) gives "bill1", while
  // TableText("bill1", 3) gives "Bill".
  return text ? std::string(text) : std::string(Key);
}

// The keys answered from session values rather than from the table.
enum class ComputedKey { None, AppType, VersionLine, ClientInfo };

// Matched case-insensitively and before any table lookup, so "APPTYPE" or "apptype" never reaches
// kEntries. A table entry added under one of these three keys would never be returned.
ComputedKey Computed(std::string_view Key) {
  if (rtl::SameText(Key, "apptype")) return ComputedKey::AppType;
  if (rtl::SameText(Key, "velmorabiz")) return ComputedKey::VersionLine;
  if (rtl::SameText(Key, "GetClientInfo")) return ComputedKey::ClientInfo;
  return ComputedKey::None;
}

// Compares AppType with "velmora" ignoring case. Any other value gets the second fixed line.
std::string VersionLine(std::string_view AppType) {
  // The line is wrapped in font markup, so a caller that escapes the result would show the tags.
  std::string r = "<font size=\"-2\" >";
  r += rtl::SameText(AppType, "velmora") ? "Velmora XE Servanto version 2.15"
                                         : "Lumex ТСД version 2.15";
  r += "</font>";
  return r;
}

std::string ClientInfoLine(std::string_view ClientInfo) {
  // The client info goes between the tags as given, at a size one step larger than the version
  // line's "-2".
  std::string r = "<font size=\"-1\">";
  r += ClientInfo;
  r += "</font>";
  return r;
}

}  // namespace

// Gives what LangText gives for a session holding these values. LangTextFor("GetClientInfo", 3, a,
// c) wraps c in font tags whatever Lang is, and LangTextFor("SEARCH", 2, a, c) gives "Keresés".
std::string LangTextFor(std::string_view Key, int Lang, std::string_view AppType,
                        std::string_view ClientInfo) {
  switch (Computed(Key)) {
    case ComputedKey::AppType:
      // Returned unwrapped, exactly as configured.
      return std::string(AppType);
    case ComputedKey::VersionLine:
      return VersionLine(AppType);
    case ComputedKey::ClientInfo:
      return ClientInfoLine(ClientInfo);
    case ComputedKey::None:
      break;
  }
  // Only keys that are not computed reach the table, and Lang picks the column.
  return TableText(Key, Lang);
}

std::string LangText(std::string_view Key) {
  const web::SessionContext* session = web::CurrentSessionContext();
  // A null context is answered as slot 1 with the application type "velmora". So the version key
  // gives the first fixed line, and the client-info key gives font tags with nothing between them.
  if (!session) return LangTextFor(Key, 1, "velmora", "");
  // The session's strings are fetched only for the keys that need them.
  switch (Computed(Key)) {
    case ComputedKey::AppType:
      return session->ApplicationType();
    case ComputedKey::VersionLine:
      return VersionLine(session->ApplicationType());
    case ComputedKey::ClientInfo:
      return ClientInfoLine(session->ClientInfo());
    case ComputedKey::None:
      break;
  }
  // The slot is read on every call and not kept here, so whatever the session holds at that moment
  // picks the column.
  return TableText(Key, session->LanguageSlot());
}
