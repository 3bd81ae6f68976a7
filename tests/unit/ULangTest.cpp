#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "common/ULang.h"
#include "platform/web/SessionContext.h"
#include "platform/rtl/Text.h"

namespace {

constexpr const char* kClient = "Browser Chrome IP:1.2.3.4";
constexpr const char* kVelmoraLine = "<font size=\"-2\" >Velmora XE Servanto version 2.15</font>";
constexpr const char* kLumexLine = "<font size=\"-2\" >Lumex ТСД version 2.15</font>";
constexpr const char* kClientLine = "<font size=\"-1\">Browser Chrome IP:1.2.3.4</font>";

std::string At(std::string_view key, int slot) {
  return LangTextFor(key, slot, "velmora", kClient);
}

class FakeSession : public web::SessionContext {
 public:
  FakeSession(int lang, std::string appType, std::string client)
      : lang_(lang), appType_(std::move(appType)), client_(std::move(client)) {}
  int LanguageSlot() const override { return lang_; }
  std::string ApplicationType() const override { return appType_; }
  std::string ClientInfo() const override { return client_; }
  int lang_;
  std::string appType_, client_;
};

// Installs a session on the calling thread for the scope.
class InSession {
 public:
  explicit InSession(web::SessionContext* s) { web::InstallSessionContext(s); }
  ~InSession() { web::InstallSessionContext(nullptr); }
};

}  // namespace

TEST(LangText, TextsByKeyAndSlot) {
  struct Case {
    const char* key;
    int slot;
    const char* expected;
  } cases[] = {
      // Keys match with ASCII letters folded, whatever the case of the entry.
      {"Wait", 0, "Зачекайте будь ласка..."},
      {"Wait", 1, "Зачекайте будь ласка..."},
      {"Wait", 2, "Kérjük, várjon..."},
      {"Wait", 3, "Wait please..."},
      {"Search", 1, "Пошук"},
      {"Search", 3, "Search"},
      {"text", 0, "Найменування"},
      {"text", 1, "Найменування"},
      {"text", 2, "Név"},
      {"text", 3, "Item"},
      {"SALEAMOUNT", 1, "Сума"},
      {"saleamount", 2, "Összeg"},
      {"SaleAmount", 3, "Amount"},
      {"SaleAmount", 0, "Сума"},
      {"save", 1, "Зберегти"},
      {"save", 2, "Mentés"},
      {"save", 3, "Save"},
      {"ITEM", 3, "Item"},
      // Keys only some blocks hold return themselves elsewhere.
      {"POSNAME", 3, "POS"},
      {"posname", 3, "POS"},
      {"POSNAME", 0, "POSNAME"},
      {"posname", 1, "posname"},
      {"posname", 2, "posname"},
      {"pricecheck", 0, "Перевірка ціни"},
      {"pricecheck", 1, "Перевірка ціни"},
      {"mlogin", 2, "mlogin"},
      {"pricecheck", 2, "Árellenőrzés"},
      {"pricecheck", 3, "Price check"},
      {"CostAmount", 0, "Сума закупки"},
      {"CostAmount", 1, "Сума закупки"},
      {"CostAmount", 2, "Beszerzés összesen"},
      {"CostAmount", 3, "Delivery amount"},
      {"iddepotin", 2, "Hová"},
      {"invoice05", 2, "Áthelyezés"},
      {"billpaymentreturn", 1, "Решта"},
      {"billpaymentreturn", 3, "Change"},
      {"menusection", 1, "Розділ"},
      {"menusection", 3, "Section"},
      {"btnno", 1, "Ні"},
      {"btnno", 2, "Nem"},
      {"btnno", 3, "No"},
      // Blanks at the end are part of the text.
      {"CANCELITEM", 1, "Скасувати рядок в чеку "},
      {"CANCELITEM", 2, "Pozició visszavonása"},
      {"CANCELITEM", 3, "Cancel the bill row"},
      {"cancelinvoice", 3, "Cancel bill "},
      {"people", 3, "Guests count "},
      {"lmxresource.vlm_res_kassalmxresource.vlm_res_mw_sale", 2, "Értékesítés "},
      // Texts kept in Ukrainian in every block.
      {"Pay1", 0, "До сплати"},
      {"Pay1", 1, "До сплати"},
      {"Pay1", 2, "До сплати"},
      {"Pay1", 3, "До сплати"},
      {"opensaleshiftistoolong", 2,
       "Hiba! A műszak több mint 24 óráig tart. Le kell zárni a műszakot a főterminálon!"},
      {"opensaleshiftistoolong", 3,
       "Error! The saleshift has been running for more than 24 hours. To continue work, it is "
       "necessary to close the current shift and open a new one. Use the Close Change command."},
      // Unknown keys, rights keys without an entry, punctuation and the empty key.
      {"lmxresource.lmx_invoice01", 1, "lmxresource.lmx_invoice01"},
      {"lmxresource.lmx_invoice01", 3, "lmxresource.lmx_invoice01"},
      {"%", 0, "%"},
      {"%", 1, "%"},
      {"%", 2, "%"},
      {"%", 3, "%"},
      {"", 0, ""},
      {"", 1, ""},
      {"", 2, ""},
      {"", 3, ""},
      // Whole keys only: no prefix, no extension, no trimming.
      {"sav", 3, "sav"},
      {"saves", 3, "saves"},
      {"save ", 3, "save "},
      {" save", 3, " save"},
      // Only ASCII letters fold: letters whose Unicode upper case is ASCII do not match.
      {"ſave", 3, "ſave"},
      {"lıst", 3, "lıst"},
      {"Теxt", 1, "Теxt"},
      // Slots outside 0 to 3 read no block.
      {"tables", 4, "tables"},
      {"tables", -1, "tables"},
      {"wait", 4, "wait"},
      {"TEXT", -1, "TEXT"},
      {"POSNAME", 4, "POSNAME"},
      {"Pay1", -1, "Pay1"},
      {"save", INT_MAX, "save"},
      {"save", INT_MIN, "save"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(At(c.key, c.slot), c.expected) << "key \"" << c.key << "\" slot " << c.slot;
  }
}

// Which languages hold a text for each key.
TEST(LangText, EveryKeyLivesInItsLanguages) {
  struct Case {
    const char* key;
    const char* blocks;  // U Ukrainian, H Hungarian, E English
  } cases[] = {
      {"lmxresource.vlm_res_kassalmxresource.vlm_res_mw_sale", "UHE"},
      {"lmxresource.lmx_cash_list", "UHE"},
      {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_NOTOWNERTABLE", "UHE"},
      {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_edititem", "UHE"},
      {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_editprinted", "UHE"},
      {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_EDITAFTERPRINTINVOICE",
       "UHE"},
      {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_cancelitem", "UHE"},
      {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_cancelprinted", "UHE"},
      {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_beforebill", "UHE"},
      {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_PRINTBEFOREAGAIN", "UHE"},
      {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_SAVEINVOICENOTPRINTED",
       "UHE"},
      {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_cancelinvoice", "UHE"},
      {"lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_cancelinvoiceprinted", "UHE"},
      {"FONTVIEW", "UHE"},
      {"SEARCH", "UHE"},
      {"CANCELITEM", "UHE"},
      {"CANCELINVOICE", "UHE"},
      {"DISCOUNT", "UHE"},
      {"PAY", "UHE"},
      {"PRINTBEFORE", "UHE"},
      {"mlogin", "UE"},
      {"accessdenide", "UHE"},
      {"people", "UHE"},
      {"wait", "UHE"},
      {"LoginForm", "UHE"},
      {"login", "UHE"},
      {"setting", "UHE"},
      {"password", "UHE"},
      {"enter", "UHE"},
      {"cancel", "UHE"},
      {"SALEAMOUNT", "UHE"},
      {"NOTACTIVETED", "UHE"},
      {"NOTWORKTIME", "UHE"},
      {"PASSWORDISINCORRECT", "UHE"},
      {"theme", "UHE"},
      {"language", "UHE"},
      {"save", "UHE"},
      {"map", "UHE"},
      {"list", "UHE"},
      {"tables", "UHE"},
      {"hall", "UHE"},
      {"openbills", "UHE"},
      {"table", "UHE"},
      {"chiar", "UHE"},
      {"waitername", "UHE"},
      {"btnclose", "UHE"},
      {"TEXT", "UHE"},
      {"saleprice", "UHE"},
      {"costamount", "UHE"},
      {"costprice", "UHE"},
      {"salepricedoc", "UHE"},
      {"clubcard", "UHE"},
      {"idcolor", "UHE"},
      {"barcode", "UHE"},
      {"iddate", "UHE"},
      {"iddepot", "UHE"},
      {"iddepotin", "UHE"},
      {"iddepotout", "UHE"},
      {"idsupplier", "UHE"},
      {"idno", "UHE"},
      {"pricecheck", "UHE"},
      {"invoice05", "UHE"},
      {"invoice04", "UHE"},
      {"inventory", "UHE"},
      {"invoice01", "UHE"},
      {"inventories", "UHE"},
      {"invoice01s", "UHE"},
      {"description", "UHE"},
      {"new", "UHE"},
      {"edit", "UHE"},
      {"deleterow", "UHE"},
      {"editrow", "UHE"},
      {"copyrow", "UHE"},
      {"billamount", "UHE"},
      {"Item", "UHE"},
      {"quantity", "UHE"},
      {"qt", "UHE"},
      {"qtinv", "UHE"},
      {"notsave", "UHE"},
      {"billpayment", "UHE"},
      {"billpaymentamount", "UHE"},
      {"billpaymentreturn", "UHE"},
      {"billprintservice", "UHE"},
      {"CancelBillAsk?", "UHE"},
      {"Cash", "UHE"},
      {"Creditcard", "UHE"},
      {"cardholder", "UHE"},
      {"amounttopay", "UHE"},
      {"billsaleamount", "UHE"},
      {"carddiscount", "UHE"},
      {"divbill", "UHE"},
      {"billCancel", "UHE"},
      {"Pay1", "UHE"},
      {"Pay2", "UHE"},
      {"Pay3", "UHE"},
      {"posnameisempty", "UHE"},
      {"opensaleshiftnotfound", "UHE"},
      {"opensaleshiftistoolong", "UHE"},
      {"Reason", "E"},
      {"AFTERBILL", "E"},
      {"DEVINVOICE", "E"},
      {"INFO", "E"},
      {"IDDATEOPEN", "E"},
      {"POSNAME", "E"},
      {"mainform", "E"},
      {"bill1", "E"},
      {"bill2", "E"},
      {"menu", "E"},
      {"menuname", "E"},
      {"btnbill", "E"},
      {"btngrp", "E"},
      {"TEXTmenu", "E"},
      {"newrow", "E"},
      {"bill", "E"},
      {"billno", "E"},
      {"billrow", "E"},
      {"comment", "E"},
      {"BillFunc", "E"},
      {"billdiscount", "E"},
      {"billPrintX", "E"},
      {"billPrintZ", "E"},
      {"billhidemenu", "E"},
      {"CancelBillRowAsk?", "E"},
      {"cardnotfound", "E"},
      {"editbill", "E"},
      {"printedbills", "E"},
      {"printedbills1", "E"},
      {"printedbills2", "E"},
      {"printedbills3", "E"},
      {"cardnumber", "E"},
      {"menusection", "UHE"},
      {"btnok", "UHE"},
      {"btncancel", "UHE"},
      {"btnyes", "UHE"},
      {"btnno", "UHE"},
      {"billgone", "UHE"},
  };
  // A text may equal its key ("Cash"), so presence is told by asking in both letter cases: a
  // missing key comes back as asked in both, a present one gives the same text for both.
  const auto present = [](const std::string& key, int slot) {
    const std::string up = rtl::AsciiUpper(key), low = rtl::AsciiLower(key);
    const std::string textUp = At(up, slot), textLow = At(low, slot);
    if (textUp == up && textLow == low) return false;
    EXPECT_EQ(textUp, textLow) << key << " slot " << slot;
    EXPECT_EQ(At(key, slot), textUp) << key << " slot " << slot;
    return true;
  };
  for (const Case& c : cases) {
    const std::string blocks = c.blocks;
    const std::string key = c.key;
    EXPECT_EQ(present(key, 1), blocks.find('U') != std::string::npos) << key << " Ukrainian";
    EXPECT_EQ(present(key, 2), blocks.find('H') != std::string::npos) << key << " Hungarian";
    EXPECT_EQ(present(key, 3), blocks.find('E') != std::string::npos) << key << " English";
    EXPECT_EQ(At(key, 0), At(key, 1)) << key << " slot 0 shows the Ukrainian text";
    EXPECT_EQ(At(key, 4), key);
    EXPECT_EQ(At(key, -1), key);
  }
}

TEST(LangText, ComputedKeysAnswerInEverySlot) {
  struct Case {
    const char* key;
    const char* appType;
    const char* clientInfo;
    const char* expected;
  } cases[] = {
      {"apptype", "velmora", kClient, "velmora"},
      {"APPTYPE", "lumex", kClient, "lumex"},
      {"AppType", "Velmora", kClient, "Velmora"},  // letter case as configured
      {"velmorabiz", "velmora", kClient, kVelmoraLine},
      {"VelmoraBiz", "Velmora", kClient, kVelmoraLine},  // the version line ignores case
      {"velmorabiz", "VELMORA", kClient, kVelmoraLine},
      {"velmorabiz", "lumex", kClient, kLumexLine},
      {"velmorabiz", "velmora ", kClient, kLumexLine},
      {"velmorabiz", "", kClient, kLumexLine},
      {"GetClientInfo", "velmora", kClient, kClientLine},
      {"getclientinfo", "lumex", kClient, kClientLine},
      {"GetClientInfo", "velmora", "", "<font size=\"-1\"></font>"},
      // Near misses are ordinary keys.
      {"apptype ", "lumex", kClient, "apptype "},
      {"velmorabiz2", "lumex", kClient, "velmorabiz2"},
      {"ClientInfo", "lumex", kClient, "ClientInfo"},
  };
  for (const Case& c : cases) {
    for (int slot : {-1, 0, 1, 2, 3, 4}) {
      EXPECT_EQ(LangTextFor(c.key, slot, c.appType, c.clientInfo), c.expected)
          << "key \"" << c.key << "\" app type \"" << c.appType << "\" slot " << slot;
    }
  }
}

TEST(LangText, OutsideASessionAnswersAsUkrainianVelmora) {
  web::InstallSessionContext(nullptr);
  EXPECT_EQ(LangText("wait"), "Зачекайте будь ласка...");
  EXPECT_EQ(LangText("posname"), "posname");
  EXPECT_EQ(LangText("apptype"), "velmora");
  EXPECT_EQ(LangText("velmorabiz"), kVelmoraLine);
  EXPECT_EQ(LangText("GetClientInfo"), "<font size=\"-1\"></font>");
}

TEST(LangText, ReadsTheCallingSessionOnEveryCall) {
  FakeSession session(2, "lumex", kClient);
  InSession in(&session);
  EXPECT_EQ(LangText("save"), "Mentés");
  EXPECT_EQ(LangText("apptype"), "lumex");
  EXPECT_EQ(LangText("velmorabiz"), kLumexLine);
  EXPECT_EQ(LangText("GetClientInfo"), kClientLine);

  session.lang_ = 3;
  session.appType_ = "Velmora";
  EXPECT_EQ(LangText("save"), "Save");
  EXPECT_EQ(LangText("apptype"), "Velmora");
  EXPECT_EQ(LangText("velmorabiz"), kVelmoraLine);

  session.lang_ = 7;
  EXPECT_EQ(LangText("save"), "save");
}

TEST(LangText, EachThreadAnswersForItsOwnSession) {
  struct Expect {
    int slot;
    const char* tables;
  } expects[] = {{0, "Столи"}, {1, "Столи"}, {2, "Asztalok"}, {3, "Tables"}, {5, "TABLES"}};
  std::vector<std::thread> threads;
  std::vector<int> mismatches(std::size(expects), 0);
  for (size_t i = 0; i < std::size(expects); ++i) {
    threads.emplace_back([&, i] {
      FakeSession session(expects[i].slot, "velmora", "");
      InSession in(&session);
      for (int n = 0; n < 2000; ++n) {
        if (LangText("TABLES") != expects[i].tables) ++mismatches[i];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < std::size(expects); ++i) {
    EXPECT_EQ(mismatches[i], 0) << "slot " << expects[i].slot;
  }
}
