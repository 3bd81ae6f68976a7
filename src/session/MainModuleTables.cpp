// The hall plan and the seat choice of the session module, the work dataset of the menu-group
// fills, and the lock of the process under which a tap opens a table and seat.
#include "session/MainModuleTables.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <tuple>

#include "session/MainModule.h"

namespace {

// The state of a table's open bills in this shift: an open bill is one of this shift with a
// positive amount.
const char* const kTableBillColumns =
    "(select first 1 inv.saleamount from invoice03 inv\n"
    "where  Inv.XF_TABLE=xft.idkey and inv.idcashjornal=?idcashjornal and inv.idsave=0 and "
    "inv.saleamount>0)";
const char* const kTableStateColumns =
    "coalesce((select first 1 inv.XF_PRINT1 from invoice03 inv\n"
    "where  Inv.XF_TABLE=xft.idkey and inv.idcashjornal=?idcashjornal and inv.idsave=0 and "
    "inv.saleamount>0),0) as XF_PRINT1,\n"
    "coalesce((select first 1 inv.USERNAME from invoice03 inv\n"
    "where  Inv.XF_TABLE=xft.idkey and inv.idcashjornal=?idcashjornal and inv.idsave=0 and "
    "inv.saleamount>0),'') as Username,\n"
    "(select count(*) from invoice03 inv\n"
    "where  Inv.XF_TABLE=xft.idkey and inv.idcashjornal=?idcashjornal and inv.idsave=0 and "
    "inv.saleamount>0) as CountBiils,\n"
    "(select min(s.idtime) from xf_reservation s\n"
    "where s.idtable=xft.idkey and s.idcancel=0 and\n"
    "s.iddate=current_date and s.idtime>=dateadd (-1*s.idlock minute to current_time)) as "
    "idtime\n";

const char* const kHallsSelect =
    "Select a.*, 0 as imgfld\n"
    "from xf_tables a\n"
    "where a.idkey=a.idparent and a.idactive=0 and\n"
    "not exists(select gr2.idkey\n"
    "from xf_menu_pos gr2\n"
    "where gr2.idmasterkey=a.idkey and gr2.cashplace=upper(?cashplace))";

const char* const kTableSeatSelect =
    "Select first 1 inv.USERNAME from invoice03 inv\n"
    "where  Inv.XF_TABLE=?idkey and inv.XF_CHAIR=?xf_chair and inv.idcashjornal=?idcashjornal "
    "and inv.idsave=0 and inv.saleamount>0";

// The seat number is written wide enough for any number of places. The seat words are a
// case of literals, which the engine types as the longest of them: the padding is trimmed
// off, so every word is followed by exactly one blank.
const char* const kChiarSelect =
    "execute block (idtable integer = :idtable, IDCASHJORNAL integer = :IDCASHJORNAL, idlang "
    "smallint = :idlang)\n"
    "returns (idchair smallint, text varchar(200), img blob sub_type 0, IDOpenCheck smallint)\n"
    "as\n"
    "declare variable i integer;\n"
    "declare variable chaircount integer;\n"
    "begin\n"
    "  select p.picture from xf_common_pic p where p.idkey=2 into :img;\n"
    "  select t.places from xf_tables t where t.idkey=:idtable into :chaircount;\n"
    "  i = -1;\n"
    "  while (i <= chaircount) do\n"
    "  begin\n"
    "    if (exists(select s.idkey from invoice03 s\n"
    "      inner join dealership03 w on w.idinvoice03=s.idkey where\n"
    "      s.XF_TABLE=:idtable and\n"
    "      s.IDCASHJORNAL=:IDCASHJORNAL and\n"
    "      s.XF_CHAIR=:i and\n"
    "      s.idsave=0 and\n"
    "      w.isgo<>2)) then IDOpenCheck=1; else IDOpenCheck=0;\n"
    "    text = trim(trailing from case when :idlang=0 then 'Место ' when :idlang=1 then "
    "'Місце ' when :idlang=2 then 'Szék ' else 'Place ' end) || ' ' || cast(i as "
    "varchar(11));\n"
    "    idchair = i;\n"
    "    suspend;\n"
    "    if (i = -1) then i = 1; else i = i + 1;\n"
    "  end\n"
    "end";

// ---- the lock of table and seat ----

using SeatKey = std::tuple<int, int, int>;

std::mutex seatMu;
std::condition_variable seatCv;
std::set<SeatKey> seatsHeld;
std::function<void()> hookBetween, hookWaiting;

}  // namespace

const char* const TUniMainModule::DynSQLRootGroups =
    "SELECT                                                         "
    "COM.IDKEY,                                              "
    "COM.IDPARENT,                                           "
    "COM.TEXT,coalesce(COM.IDSort,'9999') AS IDNo            "
    "FROM                                                        commoditytree "
    "COM                                   where  com.idactive=0 "
    "and                                      com.idclass=1 "
    "and                                       com.idkey=coalesce(com.idparent,com.idkey) "
    "and               not exists(select gr1.idcommoditytree                              "
    "from sp_getallchild(com.idkey,3) gr1                                inner join "
    "xf_menu_pos gr2 on gr2.idmasterkey=gr1.idcommoditytree and gr2.cashplace=?cashplace) ";
const char* const TUniMainModule::DynSQLChildGroups =
    "SELECT                                                         "
    "COM.IDKEY,                                              "
    "COM.IDPARENT,                                           "
    "COM.TEXT,coalesce(COM.IDSort,'9999') AS IDNo            "
    "FROM                                                        commoditytree "
    "COM                                   where  com.idactive=0 "
    "and                                      com.idclass=1 "
    "and                                       com.idkey<>coalesce(com.idparent,com.idkey) "
    "and com.idparent=?idkey and               not exists(select "
    "gr1.idcommoditytree                              from sp_getallchild(com.idkey,3) "
    "gr1                                inner join xf_menu_pos gr2 on "
    "gr2.idmasterkey=gr1.idcommoditytree and gr2.cashplace=?cashplace) ";

void TUniMainModule::CreateTables() {
  auto reader = [this](db::TpFIBDataSet& ds, const char* name) {
    ds.Name = name;
    ds.SetDatabase(&webdatabase);
    ds.SetTransaction(&TrRead);
    ds.SetUpdateTransaction(&TrWrite);
  };

  reader(xf_halls, "xf_halls");
  xf_halls.SetSelectSQL(kHallsSelect);
  DSxf_halls.Name = "DSxf_halls";
  DSxf_halls.SetDataSet(&xf_halls);

  reader(xf_tables, "xf_tables");
  xf_tables.SetSelectSQL(std::string("Select xft.*,\n") + kTableBillColumns +
                         " as SaleAmount,\n" + kTableStateColumns +
                         "from xf_tables xft\n"
                         "where xft.idparent=?idkey and xft.idparent<>xft.idkey and "
                         "xft.IDACTIVE=0");
  xf_tables.SetDataSource(&DSxf_halls);
  dsxf_tables.Name = "dsxf_tables";
  dsxf_tables.SetDataSet(&xf_tables);
  // Fields exist from the first open; the format is the field's own from then on.
  xf_tables.AfterOpen = [](db::TDataSet& ds) {
    ds.FieldByName("SaleAmount").DisplayFormat = "###.##";
  };

  reader(xf_table, "xf_table");
  xf_table.SetSelectSQL(std::string("Select xft.*,\ncoalesce(") + kTableBillColumns +
                        ",0) as SaleAmount,\n" + kTableStateColumns +
                        "from xf_tables xft\n"
                        "where xft.idkey=?idkey");

  reader(xf_tableseat, "xf_tableseat");
  xf_tableseat.SetSelectSQL(kTableSeatSelect);

  reader(ChiarSQL, "ChiarSQL");
  ChiarSQL.SetSelectSQL(kChiarSelect);
  ChiarSQL.AddCalcField("html_text", db::FieldType::String, 200).HtmlText = true;
  ChiarSQL.OnCalcFields = [this](db::TDataSet& ds) { Bill.ChiarSQLCalcFields(ds); };
  DSChiarSQL.Name = "DSChiarSQL";
  DSChiarSQL.SetDataSet(&ChiarSQL);

  reader(DynSQL, "DynSQL");
}

void TUniMainModule::PrepareTables() {
  xf_halls.ParamByName("cashplace").SetAsString(POSSetting->CurrentPOS);
  xf_tables.ParamByName("idcashjornal").SetValue(xc_cashjornal.FieldByName("idkey").Value());
}

bool OpenTableSeatAlone(int shift, int table, int seat, const std::function<bool()>& probe,
                        const std::function<void()>& open) {
  const SeatKey key{shift, table, seat};
  std::function<void()> between;
  {
    std::unique_lock lk(seatMu);
    if (seatsHeld.count(key) && hookWaiting) {
      auto waiting = hookWaiting;
      lk.unlock();
      waiting();
      lk.lock();
    }
    seatCv.wait(lk, [&] { return !seatsHeld.count(key); });
    seatsHeld.insert(key);
    between = hookBetween;
  }
  struct Release {
    SeatKey key;
    ~Release() {
      {
        std::lock_guard lk(seatMu);
        seatsHeld.erase(key);
      }
      seatCv.notify_all();
    }
  } release{key};
  if (!probe()) return false;
  if (between) between();
  open();
  return true;
}

void SetTableSeatLockHooks(std::function<void()> betweenProbeAndOpen,
                           std::function<void()> waiting) {
  std::lock_guard lk(seatMu);
  hookBetween = std::move(betweenProbeAndOpen);
  hookWaiting = std::move(waiting);
}
