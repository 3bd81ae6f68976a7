// The templates shipped for the demo set-up, in both paper widths, printed from the demo
// database: what a guest, a cook and a barman read on them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DemoDb.h"
#include "PrintSession.h"

namespace print_test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

struct Paper {
  int width;  // PaperWidth setting
  double mm;  // page width
};
constexpr Paper kPapers[] = {{0, 56}, {1, 80}};

class TemplatesTest : public PrintTest {
 protected:
  // The only job printed, checked for the paper width.
  std::string OnlyJob(const std::string& printer, const Paper& paper) {
    const auto jobs = Jobs(printer);
    EXPECT_EQ(jobs.size(), 1u) << printer;
    if (jobs.size() != 1) return {};
    EXPECT_NEAR(report_test::PdfPageSize(report_test::PdfFileInfo(jobs[0])).width, paper.mm, 0.1);
    return Flat(jobs[0]);
  }
  void Reset() {
    fs::remove_all(Spool());
    database_ = fixtures::CreateDemoDatabase("UTF8");
  }
};

// Table 2, seat 3: a cutlet and a brandy (470.00), 100.00 paid by a gift certificate.
TEST_F(TemplatesTest, PreBillShowsHeaderRowsTotalsAndPrepayments) {
  for (const Paper& paper : kPapers) {
    SCOPED_TRACE(paper.mm);
    Reset();
    TestSession s(database_);
    s.PaperWidth = paper.width;
    s.OpenBill(5003);
    s.printing->PrintReport(PrintPreBill, 0);
    ASSERT_THAT(LogMessages(), IsEmpty());
    const std::string text = OnlyJob("Cash desk", paper);
    EXPECT_THAT(
        text,
        AllOf(Shows("ТОВ «Смачна хата»"), Shows("Городоцька"), Shows("ПОПЕРЕДНІЙ РАХУНОК № 5003"),
              Shows("Основний зал, стіл 2, місце 3"), Shows("Офіціант"), Shows("Андрій Мельник"),
              Shows("Котлета по-київськи"), Shows("330.00"), Shows("140.00"), Shows("Сума продажу"),
              Shows("470.00"), Shows("Подарунковий"), Shows("-100.00"), Shows("До сплати"),
              Shows("370.00"), Shows("Не є фіскальним чеком")));
    EXPECT_THAT(text, Not(Shows("Знижка")));
  }
}

// Table 2, seat 2 with discount card 1001 (5 %): the dumplings are discounted, the Caesar
// salad keeps its price.
TEST_F(TemplatesTest, FinalBillShowsDiscountPaymentAndTheBillNumberAsBarcode) {
  for (const Paper& paper : kPapers) {
    SCOPED_TRACE(paper.mm);
    Reset();
    ExecSql(database_,
            "update invoice03 set idparam = 0, amountpay = 300, amountback = 84.25 "
            "where idkey = 5002");
    TestSession s(database_);
    s.PaperWidth = paper.width;
    s.OpenBill(5002);
    s.printing->PrintReport(PrintFinalBill, 0);
    ASSERT_THAT(LogMessages(), IsEmpty());
    const std::string text = OnlyJob("Cash desk 2", paper);
    EXPECT_THAT(text, AllOf(Shows("РАХУНОК № 5002"), Shows("Вареники з картоплею"), Shows("220.00"),
                            Shows("Знижка 5%"), Shows("-4.25"), Shows("1001"), Shows("215.75"),
                            Shows("Тип оплати"), Shows("Готівка"), Shows("300.00"), Shows("Решта"),
                            Shows("84.25"), Shows("Бонусні бали"), Shows("85.00")));
    EXPECT_THAT(text, Not(Shows("ПОПЕРЕДНІЙ")));
    const report_test::PdfDocument pdf(report_test::ReadFile(Jobs("Cash desk 2")[0]));
    EXPECT_THAT(pdf.Barcodes(), Shows("CODE-128:5002"));
  }
}

// Table 1's bill as one row of 0.125 borsch at 85 (sale amount 10.625, stored to the third
// decimal): the sum, the discount and the amount to pay each print rounded once, and they add
// up; a bill without discount shows none.
TEST_F(TemplatesTest, BillTotalsOfAnOddQuantityAddUp) {
  const struct {
    const char* what;
    int discount;             // the bill's discount, percent
    const char* priceDoc;     // the row's price after discount
    const char* saleAmount;   // as the total statement stores it
    std::string discountLine;  // "" for none
    const char* toPay;
  } cases[] = {
      {"no discount", 0, "85", "10.625", "", "10.63"},
      {"5 % discount", 5, "80.75", "10.094", "Знижка 5% -0.54", "10.09"},
  };
  for (const Paper& paper : kPapers)
    for (const auto& c : cases)
      for (const int kind : {PrintPreBill, PrintFinalBill}) {
        SCOPED_TRACE(::testing::Message() << paper.mm << " mm, " << c.what << ", "
                                          << (kind == PrintPreBill ? "pre-bill" : "final bill"));
        Reset();
        ExecSql(database_, "update dealership03 set isgo = 2 where idkey = 5102");
        ExecSql(database_, std::string("update dealership03 set quantityfactor = 0.125, "
                                       "quantity = 0.125, salepricediscount = ") +
                               std::to_string(c.discount) + ", salepricedoc = " + c.priceDoc +
                               " where idkey = 5101");
        ExecSql(database_, std::string("update invoice03 set invoicediscount = ") +
                               std::to_string(c.discount) + ", saleamount = " + c.saleAmount +
                               ", idparam = 0, amountpay = " + c.toPay +
                               ", amountback = 0 where idkey = 5001");
        TestSession s(database_);
        s.PaperWidth = paper.width;
        s.OpenBill(5001);
        s.printing->PrintReport(kind, 0);
        const std::string text =
            OnlyJob(kind == PrintPreBill ? "Cash desk" : "Cash desk 2", paper);
        EXPECT_THAT(text, AllOf(Shows("0.125 x 85.00 10.63"), Shows("Сума продажу 10.63"),
                                Shows(std::string("До сплати ") + c.toPay)));
        if (c.discountLine.empty()) {
          EXPECT_THAT(text, Not(Shows("Знижка")));
        } else {
          EXPECT_THAT(text, Shows(c.discountLine));
        }
        // Paid exactly what the bill asks: no change.
        if (kind == PrintFinalBill) {
          EXPECT_THAT(text, AllOf(Shows(std::string("Оплата ") + c.toPay), Not(Shows("Решта"))));
        }
      }
}

TEST_F(TemplatesTest, BillLabelsFollowTheReportLanguage) {
  const struct {
    int lang;
    const char* title;
    const char* pay;
  } cases[] = {
      {0, "СЧЁТ № 5001", "Наличные"}, {1, "РАХУНОК № 5001", "Готівка"}, {3, "BILL № 5001", "Cash"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    fs::remove_all(Spool());
    TestSession s(database_);
    s.POSSetting->ReportLang = c.lang;
    s.OpenBill(5001);
    s.printing->PrintReport(PrintFinalBill, 0);
    const std::string text = OnlyJob("Cash desk 2", kPapers[0]);
    EXPECT_THAT(text, AllOf(Shows(c.title), Shows(c.pay)));
  }
}

TEST_F(TemplatesTest, TicketsShowTitleTablePlaceWaiterAndRows) {
  for (const Paper& paper : kPapers) {
    SCOPED_TRACE(paper.mm);
    Reset();
    // A second cutlet of course 2 with a comment, not yet sent.
    ExecSql(database_,
            "insert into dealership03 (idkey, idinvoice03, idcommodity, saleprice, "
            "quantityfactor, quantitybox, quantity, salepriceexpect, salepricedoc, isgo, "
            "xf_print, xf_item_array, xf_descriptiom) values "
            "(5200, 5003, 1013, 165, 3, 1, 3, 165, 165, 0, 0, 2, 'Без солі')");
    TestSession s(database_);
    s.PaperWidth = paper.width;
    s.OpenBill(5003);

    s.printing->ServiceBillPrn(ServiceOrder, -1);
    EXPECT_THAT(OnlyJob("Kitchen", paper),
                AllOf(Shows("Замовлення"), Shows("Кухня"), Shows("2 Місце 3"),
                      Shows("Андрій Мельник"), Shows("№ 5003"), Shows("3 x"),
                      Shows("Котлета по-київськи"), Shows("Подача страв № 2"), Shows("Без солі")));

    ExecSql(database_,
            "update dealership03 set isgo = 2, xf_reason = 'Помилка офіціанта' "
            "where idkey = 5105");
    fs::remove_all(Spool());
    s.printing->ServiceBillPrn(ServiceCancelRow, 5105);
    EXPECT_THAT(OnlyJob("Kitchen", paper),
                AllOf(Shows("Скасування замовлення"), Shows("2 x"), Shows("Котлета по-київськи"),
                      Shows("Подача страв № 2"), Shows("Помилка офіціанта")));

    ExecSql(database_, "update dealership03 set isgo = 2 where idinvoice03 = 5003");
    fs::remove_all(Spool());
    s.printing->ServiceBillPrn(ServiceCancelBill, -1);
    const std::string bill = OnlyJob("Kitchen", paper);
    EXPECT_THAT(bill, AllOf(Shows("Скасування замовлення"), Shows("Весь рахунок скасовано"),
                            Shows("3 x"), Shows("Котлета по-київськи")));
    // The cutlet called off on its own ticket is not called off again.
    EXPECT_THAT(bill, Not(Shows("2 x")));
    EXPECT_EQ(OnlyJob("Bar", paper).empty(), false);
  }
}

}  // namespace
}  // namespace print_test
