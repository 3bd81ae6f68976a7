/*
 * Checks the SQL text layer without a database. ParseParams turns :name and ?name markers into
 * plain ? placeholders and lists the names in the order they appear. It leaves alone markers
 * inside string literals, quoted identifiers, comments and execute block bodies. ParamSet adds
 * @@Name%default@ macros, whose text is spliced in and parsed again. It also merges repeated names
 * into one parameter while keeping one positional slot per marker.
 */
#include <gtest/gtest.h>

#include "platform/db/DbError.h"
#include "platform/db/Param.h"
#include "platform/db/SqlText.h"

namespace {

using db::sqltext::ParseParams;

// The input, the expected rewritten text, and the expected names in order, spelt as written.
struct ParamCase {
  const char* sql;
  const char* text;
  std::vector<std::string> names;
};

// The names keep their spelling, a time literal's colon is not a marker, and a bare ? yields an
// empty name.
TEST(SqlText, ParametersAreFoundOnlyWhereTheyCanStand) {
  const ParamCase cases[] = {
      {"select * from t where a=:a and b=?B", "select * from t where a=? and b=?", {"a", "B"}},
      {"where x=:id or y=:ID", "where x=? or y=?", {"id", "ID"}},
      {"where s=':not' and \"Q:x\"=1", "where s=':not' and \"Q:x\"=1", {}},
      {"where s='it''s :no' and a=:yes", "where s='it''s :no' and a=?", {"yes"}},
      {"select 1 -- :comment\n from t where a=:a",
       "select 1 -- :comment\n from t where a=?",
       {"a"}},
      {"select /* ?c */ 1 from t where a=?a", "select /* ?c */ 1 from t where a=?", {"a"}},
      {"select cast(x as time) from t where a = '10:30'",
       "select cast(x as time) from t where a = '10:30'",
       {}},
      {"where a=?", "where a=?", {""}},
  };
  for (const auto& c : cases) {
    auto p = ParseParams(c.sql);
    EXPECT_EQ(p.text, c.text) << c.sql;
    EXPECT_EQ(p.params, c.names) << c.sql;
  }
}

// Only the header's markers are rewritten. :IDDEPOT and :idkey in the body refer to block
// variables and stay.
TEST(SqlText, ExecuteBlockBodyKeepsItsOwnVariables) {
  const std::string sql =
      "execute block (CASHPLACE varchar(100) = :CashPlace, IDDEPOT integer = ?iddepot)\n"
      "returns (idkey integer)\n"
      "as declare variable LIDDateOpen date;\n"
      "begin\n"
      "  for select a.idkey from t a where a.IDDepot=:IDDEPOT and "
      "upper(a.cashplace)=upper(:cashplace)\n"
      "  into :idkey do suspend;\n"
      "end";
  auto p = ParseParams(sql);
  EXPECT_EQ(p.params, (std::vector<std::string>{"CashPlace", "iddepot"}));
  EXPECT_NE(p.text.find("a.IDDepot=:IDDEPOT"), std::string::npos);
  EXPECT_NE(p.text.find("into :idkey"), std::string::npos);
  EXPECT_NE(p.text.find("varchar(100) = ?,"), std::string::npos);

  // A statement that only mentions the words is not a block.
  auto q = ParseParams("select 'execute block as' from t where a=:a");
  EXPECT_EQ(q.params, (std::vector<std::string>{"a"}));
}

TEST(SqlText, MacrosTakeDefaultSetTextOrNothing) {
  db::ParamSet ps;
  // By default HowOpen gives its text, with :xf_table, and the empty Filter1 leaves only its
  // trailing space.
  ps.SetSQL(
      "select * from inv where inv.idsave=0 @@HowOpen%and inv.xf_table=:xf_table@ "
      "and x=:IDX @@Filter1%@");
  // Default text, and the parameters it carries.
  EXPECT_EQ(ps.Prepared(), "select * from inv where inv.idsave=0 and inv.xf_table=? and x=? ");
  ASSERT_EQ(ps.Params().size(), 2u);
  EXPECT_EQ(ps.Params()[0]->Name(), "xf_table");
  ASSERT_NE(ps.Find("howopen"), nullptr);
  EXPECT_TRUE(ps.Find("HOWOPEN")->IsMacro());

  ps.ByName("idx").SetAsInteger(7);
  // Setting the macro text drops xf_table from the default and brings IDBill and xf_table in the
  // new text's order.
  ps.ByName("HowOpen").SetAsString(" and inv.IDKey=:IDBill and inv.xf_table=:xf_table");
  EXPECT_EQ(ps.Prepared(),
            "select * from inv where inv.idsave=0  and inv.IDKey=? and inv.xf_table=? and x=? ");
  // A parameter the new macro text brings is there at once; values set before survive.
  ASSERT_NE(ps.Find("idbill"), nullptr);
  EXPECT_EQ(ps.ByName("IDX").AsInteger(), 7);

  // Empty text removes HowOpen's part and its parameters, while Filter1's text is spliced in as
  // set.
  ps.ByName("howopen").SetAsString("");
  ps.ByName("FILTER1").SetAsString(" and a=1");
  EXPECT_EQ(ps.Prepared(), "select * from inv where inv.idsave=0  and x=?  and a=1");
  EXPECT_EQ(ps.Find("IDBill"), nullptr);
  EXPECT_THROW(ps.ByName("IDBill"), db::DbError);
}

TEST(SqlText, RepeatedNamesAreOneParameter) {
  db::ParamSet ps;
  ps.SetSQL("select * from t where a=:ID or b=?id or c=:Other");
  ASSERT_EQ(ps.Params().size(), 2u);
  // Three markers share two parameters, and the first two slots point to the same one.
  ASSERT_EQ(ps.Positional().size(), 3u);
  EXPECT_EQ(ps.Positional()[0], ps.Positional()[1]);
}

}  // namespace
