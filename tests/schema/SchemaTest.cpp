// Every statement text of the server prepares against the demo schema, and the field
// lists that the data layer and the rules rely on come out as they must.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "DemoDb.h"
#include "Isql.h"
#include "Statements.h"

namespace schema_test {
namespace {

using Names = std::set<std::string>;

// Preparing is done once per statement and shared by the tests below.
const Prepared& Prepare(const Statement& s) {
  // The cache is keyed by statement name and guarded by a mutex. std::map keeps references stable,
  // so a returned reference stays valid as entries are added. Macros are expanded before
  // preparing, and a failed prepare is cached too, so isql runs at most once per statement in a
  // test process.
  static std::mutex m;
  static std::map<std::string, Prepared> cache;
  std::lock_guard<std::mutex> g(m);
  auto it = cache.find(s.name);
  if (it == cache.end())
    it = cache
             .emplace(s.name, schema_test::Prepare(fixtures::DemoDatabasePath(),
                                                   ExpandMacros(s.sql, s.macros)))
             .first;
  return it->second;
}

// Finds the statement by name in AllStatements and prepares it through the cache. An unknown name
// throws std::invalid_argument carrying that name, and gtest reports this as a failure of the
// calling test.
const Prepared& Prepare(const std::string& name) {
  for (const auto& s : AllStatements())
    if (s.name == name) return Prepare(s);
  throw std::invalid_argument(name);
}

// Duplicate output names collapse into one entry here.
Names Fields(const std::string& name) {
  Names n;
  for (const auto& c : Prepare(name).columns) n.insert(c.name);
  return n;
}

// Both inputs are std::set and so already sorted, as set_intersection requires. IDKEY is removed
// from every result, so a shared key column never counts as a copied field.
Names Intersect(const Names& a, const Names& b) {
  Names out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
  out.erase("IDKEY");
  return out;
}

class EveryStatement : public ::testing::TestWithParam<Statement> {};

TEST_P(EveryStatement, PreparesAgainstTheDemoSchema) {
  const Prepared& p = Prepare(GetParam());
  // On failure, prints the expanded statement text, a separator and isql's full output.
  EXPECT_TRUE(p.ok) << ExpandMacros(GetParam().sql, GetParam().macros) << "\n---\n" << p.output;
}

// The multiset keeps repeats. Iterating it visits a repeated name once per copy, so one duplicate
// gives one failing expectation per occurrence.
TEST_P(EveryStatement, SelectsHaveUniqueFieldNames) {
  const Prepared& p = Prepare(GetParam());
  std::multiset<std::string> names;
  for (const auto& c : p.columns) names.insert(c.name);
  // The goods-receipt header selects its cost total first, cast, and again through Inv.*;
  // the data layer names the second one COSTAMOUNT1.
  bool receiptHeader = GetParam().name.rfind("Invoice01.", 0) == 0;
  for (const auto& n : names) {
    // Only statements named "Invoice01.*" may hold COSTAMOUNT twice. There, a single COSTAMOUNT
    // fails as well, and any other name must still appear exactly once.
    size_t expected = receiptHeader && n == "COSTAMOUNT" ? 2 : 1;
    EXPECT_EQ(names.count(n), expected) << GetParam().name << ": field " << n;
  }
}

// Test names are the statement names with every character that is not a letter or digit replaced
// by '_'. For example, "xf_menu.select" becomes "xf_menu_select".
INSTANTIATE_TEST_SUITE_P(Statements, EveryStatement, ::testing::ValuesIn(AllStatements()),
                         [](const ::testing::TestParamInfo<Statement>& info) {
                           std::string n = info.param.name;
                           std::replace_if(
                               n.begin(), n.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return n;
                         });

// Fields copied by name from a search or menu row into a new row: exactly these, so no
// table column may share a name with a computed field of the other dataset.
struct CopyCase {
  // from and to are statement names looked up in AllStatements.
  std::string from, to;
  Names expected;
  Names restrictTo;  // when not empty, compare only names among these (the stored columns)
};

// Builds a sorted set from a column list and drops duplicates.
Names Columns(const std::vector<std::string>& v) {
  return Names(v.begin(), v.end());
}

// Lets gtest print a failing case as "from -> to" instead of its raw bytes.
void PrintTo(const CopyCase& c, std::ostream* os) {
  *os << c.from << " -> " << c.to;
}

class CopiedFields : public ::testing::TestWithParam<CopyCase> {};

// Compares the shared field names minus IDKEY, narrowed to restrictTo when that is set. The match
// must be exact, so an extra shared name fails as much as a missing one.
TEST_P(CopiedFields, AreExactlyTheExpectedOnes) {
  const CopyCase& c = GetParam();
  Names common = Intersect(Fields(c.from), Fields(c.to));
  if (!c.restrictTo.empty()) common = Intersect(common, c.restrictTo);
  EXPECT_EQ(common, c.expected) << c.from << " -> " << c.to;
}

// The expected set shared by the three cases below that copy from ItemsSearch_Inv.select into
// different receipt datasets.
const Names kStockHitFields = {
    "IDCOMMODITY",     "GROUPTEXT",    "IDCOMMODITYTREE", "IDCOMMODITYTYPE", "CODE1",
    "CODE2",           "TEXT",         "PROPERTYTEXT",    "IDMEASURE",       "TEXTADD",
    "PROPERTYTEXTADD", "IDMEASUREADD", "COSTPRICE",       "SALEPRICE",       "USEBYDATE",
    "IDCOLOR",         "BARCODE",      "PARAM1",          "PARAM2",          "QUANTITY"};

// Only the last case narrows the comparison, to kDealership01Columns. The others count every name
// the two statements share.
INSTANTIATE_TEST_SUITE_P(
    Datasets, CopiedFields,
    ::testing::Values(CopyCase{"xf_menu.select",
                               "DocInside.select",
                               {"GROUPTEXT", "IDCOMMODITY", "CODE1", "TEXT", "PROPERTYTEXT",
                                "BARCODE", "CCOL4", "IDSCALE", "SALEPRICE", "LOCKDISCOUNT",
                                "QUANTITYFACTOR", "QUANTITYBOX", "IDCOLOR", "IDMARK"},
                               {}},
                      CopyCase{"ItemsSearch_Inv.select", "InvRec.select", kStockHitFields, {}},
                      CopyCase{"ItemsSearch_Inv.select", "Inv05Rec.select", kStockHitFields, {}},
                      CopyCase{"ItemsSearch_Inv.select", "Inv04Rec.select", kStockHitFields, {}},
                      CopyCase{"ItemsSearch_Inv01.select",
                               "Inv01Rec.select",
                               {"IDCOMMODITY", "IDMEASURE", "IDMEASUREADD", "IDMEASUREFACTOR",
                                "BARCODE", "DESCRIPTION", "DELIVERYPRICE", "DELIVERYDISCOUNT",
                                "SALEPRICEDOC", "QUANTITY", "NCOL1", "NCOL2", "NCOL3", "NCOL4",
                                "NCOL5", "CCOL1", "CCOL2", "CCOL3", "CCOL4"},
                               Columns(kDealership01Columns)}),
    [](const ::testing::TestParamInfo<CopyCase>& info) {
      // Each case is named after its target statement up to the first dot, so "InvRec.select"
      // gives "InvRec". Targets must therefore differ in that prefix for the generated names to be
      // unique.
      std::string n = info.param.to;
      return n.substr(0, n.find('.'));
    });

// Tables whose every column the statements list or read through "*".
TEST(TableColumns, HallsAndUsersHaveExactlyTheColumnsTheScreensRead) {
  // IMGFLD is erased before the comparison, so the halls list passes whether or not it is present.
  // The user list is compared exactly as selected.
  Names halls = Fields("xf_halls.select");
  halls.erase("IMGFLD");
  EXPECT_EQ(halls, (Names{"IDKEY", "IDPARENT", "TABTOP", "TABLEFT", "TABWIDTH", "TABHEIGHT",
                          "TABNO", "TEXT", "PLACES", "IDACTIVE", "IDBS_TYPE", "HW_NO",
                          "HW_ACTUATOR", "GIDKEY", "MAP"}));
  EXPECT_EQ(Fields("xf_UserName.select"), (Names{"USERNAME", "PRIVILAGELIST", "TEXT", "IDPASSWORD",
                                                 "IDACTIVE", "USERTYPE", "IDKEY", "GIDKEY"}));
}

// Numbers keep the scale the rules and the displays expect.
struct ScaleCase {
  // statement is a name in AllStatements and field an upper-case output name. scale is as isql
  // reports it, negative for digits after the point, so -3 means three decimals.
  std::string statement, field;
  int scale;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
  *os << c.statement << "." << c.field;
}

class FieldScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(FieldScale, IsAsExpected) {
  const ScaleCase& c = GetParam();
  const Prepared& p = Prepare(c.statement);
  auto it = std::find_if(p.columns.begin(), p.columns.end(),
                         [&](const Column& col) { return col.name == c.field; });
  // ASSERT ends the test when the field is missing, so the iterator is never dereferenced at end.
  ASSERT_NE(it, p.columns.end()) << c.statement << " has no field " << c.field;
  EXPECT_EQ(it->scale, c.scale) << c.statement << "." << c.field;
}

INSTANTIATE_TEST_SUITE_P(Datasets, FieldScale,
                         ::testing::Values(ScaleCase{"DocInside.select", "QUANTITYFACTOR", -6},
                                           ScaleCase{"DocInside.select", "QUANTITY", -6},
                                           ScaleCase{"DocInside.select", "SALEPRICEDOC", -3},
                                           ScaleCase{"DocInside.select", "SALEPRICEDISCOUNT", -2},
                                           ScaleCase{"DocInside.select", "SALEAMOUNT", -3},
                                           ScaleCase{"xf_menu.select", "SALEPRICE", -3},
                                           ScaleCase{"xf_menu.select", "QUANTITYBILL", -6},
                                           ScaleCase{"InventoryData.select", "QUANTITYINDEPOT", -6},
                                           ScaleCase{"InventoryData.select", "SALEAMOUNT", -9},
                                           ScaleCase{"InventoryData.select", "IDMEASUREFACTOR", -5},
                                           ScaleCase{"Dealership05Data.select", "SALEAMOUNT", -3},
                                           ScaleCase{"Inventory.select", "SALEAMOUNT", -2},
                                           ScaleCase{"Invoice01.select", "RATEAMOUNT", -5},
                                           ScaleCase{"Invoice01.select", "COSTAMOUNTFULL", -2},
                                           ScaleCase{"DiscountCards.select", "DISCOUNT", -2},
                                           ScaleCase{"ItemsSearch_Inv.select", "QUANTITY", -6},
                                           ScaleCase{"ItemsSearch_Inv.select", "COSTPRICE", -3},
                                           ScaleCase{"xc_cashjornal_check", "AMOUNT", -3}),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) {
                           // Joins the statement name up to its first dot with the field name,
                           // giving for example "DocInside_QUANTITY". "xc_cashjornal_check" has no
                           // dot, so find returns npos, substr keeps the whole name, and the
                           // result is "xc_cashjornal_check_AMOUNT".
                           std::string n =
                               info.param.statement.substr(0, info.param.statement.find('.')) +
                               "_" + info.param.field;
                           return n;
                         });

}  // namespace
}  // namespace schema_test
