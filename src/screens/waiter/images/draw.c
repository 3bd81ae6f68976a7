/* Draws the pictures of the order screen's bill menu (64 x 64 PNG icons, shown at 32 px) and of
   the payment dialog's buttons, written into the folder given as the first argument. Run by
   ../../draw.sh. */
#include "../../draw.h"

/* A paper receipt with a torn foot and `lines` text lines, in the tile's shade. */
static void receipt(cairo_t* cr, unsigned shade, double x, double w, int lines) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, x, 9);
  cairo_line_to(cr, x + w, 9);
  cairo_line_to(cr, x + w, 52);
  int teeth = (int)(w / 5);
  for (int i = 0; i < teeth; ++i) {
    cairo_line_to(cr, x + w - 2.5 - i * 5, 56);
    cairo_line_to(cr, x + w - 5 - i * 5, 52);
  }
  cairo_line_to(cr, x, 52);
  cairo_close_path(cr);
  cairo_fill(cr);
  hex(cr, shade);
  cairo_set_line_width(cr, 3);
  for (int i = 0; i < lines; ++i) {
    cairo_move_to(cr, x + 5, 17 + i * 8);
    cairo_line_to(cr, x + w - 5, 17 + i * 8);
  }
  cairo_stroke(cr);
}

/* A printer: body, paper in and out. */
static void printer(cairo_t* cr, unsigned shade) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  rounded(cr, 20, 8, 24, 14, 2);
  cairo_fill(cr);
  rounded(cr, 9, 22, 46, 22, 5);
  cairo_fill(cr);
  hex(cr, shade);
  rounded(cr, 17, 36, 30, 4, 1);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  box(cr, 20, 40, 24, 16);
  cairo_fill(cr);
  hex(cr, shade);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, 24, 46);
  cairo_line_to(cr, 40, 46);
  cairo_move_to(cr, 24, 51);
  cairo_line_to(cr, 36, 51);
  cairo_stroke(cr);
}

/* Order ticket to the kitchen: a chef's hat over a ticket. */
static void icon_billprintservice(void) {
  cairo_surface_t* s;
  cairo_t* cr = tile(&s, 0xFB8C00, 0xEF6C00);
  cairo_arc(cr, 22, 24, 9, 0, 2 * M_PI);
  cairo_arc(cr, 32, 19, 11, 0, 2 * M_PI);
  cairo_arc(cr, 42, 24, 9, 0, 2 * M_PI);
  cairo_fill(cr);
  box(cr, 20, 26, 24, 14);
  cairo_fill(cr);
  rounded(cr, 18, 43, 28, 10, 2);
  cairo_fill(cr);
  hex(cr, 0xEF6C00);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, 28, 31);
  cairo_line_to(cr, 28, 39);
  cairo_move_to(cr, 36, 31);
  cairo_line_to(cr, 36, 39);
  cairo_stroke(cr);
  save_png(cr, s, "billprintservice.png");
}

/* Pre-bill: a receipt under a magnifier. */
static void icon_prebill(void) {
  cairo_surface_t* s;
  cairo_t* cr = tile(&s, 0x1E88E5, 0x1565C0);
  receipt(cr, 0x1565C0, 12, 30, 4);
  hex(cr, 0x1565C0);
  cairo_set_line_width(cr, 7);
  cairo_arc(cr, 41, 37, 9, 0, 2 * M_PI);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 3.5);
  cairo_arc(cr, 41, 37, 9, 0, 2 * M_PI);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 5);
  cairo_move_to(cr, 48, 44);
  cairo_line_to(cr, 55, 51);
  cairo_stroke(cr);
  save_png(cr, s, "prebill.png");
}

/* Payment: a banknote with a coin. */
static void icon_payment(void) {
  cairo_surface_t* s;
  cairo_t* cr = tile(&s, 0x43A047, 0x2E7D32);
  rounded(cr, 7, 16, 44, 26, 3);
  cairo_fill(cr);
  hex(cr, 0x2E7D32);
  cairo_arc(cr, 29, 29, 7, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_line_width(cr, 2);
  rounded(cr, 11, 20, 36, 18, 2);
  cairo_stroke(cr);
  cairo_arc(cr, 45, 44, 11, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_arc(cr, 45, 44, 9, 0, 2 * M_PI);
  cairo_fill(cr);
  hex(cr, 0x2E7D32);
  cairo_set_line_width(cr, 2.5);
  cairo_move_to(cr, 45, 38);
  cairo_line_to(cr, 45, 50);
  cairo_stroke(cr);
  save_png(cr, s, "payment.png");
}

/* Cancel bill: a receipt crossed out. */
static void icon_cancelbill(void) {
  cairo_surface_t* s;
  cairo_t* cr = tile(&s, 0xE53935, 0xC62828);
  receipt(cr, 0xC62828, 15, 34, 4);
  hex(cr, 0xC62828);
  cairo_arc(cr, 44, 44, 12, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 3.5);
  cairo_move_to(cr, 39, 39);
  cairo_line_to(cr, 49, 49);
  cairo_move_to(cr, 49, 39);
  cairo_line_to(cr, 39, 49);
  cairo_stroke(cr);
  save_png(cr, s, "cancelbill.png");
}

/* Print and close: a printer with a tick. */
static void icon_printclose(void) {
  cairo_surface_t* s;
  cairo_t* cr = tile(&s, 0x00897B, 0x00695C);
  printer(cr, 0x00695C);
  hex(cr, 0x00695C);
  cairo_arc(cr, 47, 16, 10, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 3);
  cairo_move_to(cr, 42, 16);
  cairo_line_to(cr, 46, 20);
  cairo_line_to(cr, 52, 12);
  cairo_stroke(cr);
  save_png(cr, s, "printclose.png");
}

/* Discount: a price tag with a percent sign. */
static void icon_discount(void) {
  cairo_surface_t* s;
  cairo_t* cr = tile(&s, 0x8E24AA, 0x6A1B9A);
  cairo_move_to(cr, 10, 14);
  cairo_line_to(cr, 32, 10);
  cairo_line_to(cr, 56, 34);
  cairo_line_to(cr, 34, 56);
  cairo_line_to(cr, 10, 32);
  cairo_close_path(cr);
  cairo_fill(cr);
  hex(cr, 0x6A1B9A);
  cairo_arc(cr, 19, 19, 3.5, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_line_width(cr, 3);
  cairo_move_to(cr, 42, 28);
  cairo_line_to(cr, 28, 42);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 2.5);
  cairo_arc(cr, 29, 29, 3, 0, 2 * M_PI);
  cairo_stroke(cr);
  cairo_arc(cr, 41, 41, 3, 0, 2 * M_PI);
  cairo_stroke(cr);
  save_png(cr, s, "discount.png");
}

/* An item without an action of its own: three dots. */
static void icon_more(void) {
  cairo_surface_t* s;
  cairo_t* cr = tile(&s, 0x757575, 0x545454);
  for (int i = 0; i < 3; ++i) cairo_arc(cr, 18 + i * 14, 32, 5, 0, 2 * M_PI), cairo_fill(cr);
  save_png(cr, s, "more.png");
}

/* Split bill: a receipt torn in two halves. */
static void icon_divbill(void) {
  cairo_surface_t* s;
  cairo_t* cr = tile(&s, 0x3949AB, 0x283593);
  receipt(cr, 0x283593, 8, 22, 4);
  receipt(cr, 0x283593, 34, 22, 4);
  save_png(cr, s, "divbill.png");
}

/* Payment dialog, cash: two banknotes. */
static void icon_cash(void) {
  cairo_surface_t* s;
  cairo_t* cr = tile(&s, 0x43A047, 0x2E7D32);
  rounded(cr, 14, 12, 40, 24, 3);
  cairo_fill(cr);
  hex(cr, 0x2E7D32);
  rounded(cr, 8, 24, 42, 26, 3);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  rounded(cr, 10, 26, 38, 22, 2);
  cairo_fill(cr);
  hex(cr, 0x2E7D32);
  cairo_arc(cr, 29, 37, 6, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_arc(cr, 16, 37, 2, 0, 2 * M_PI);
  cairo_arc(cr, 42, 37, 2, 0, 2 * M_PI);
  cairo_fill(cr);
  save_png(cr, s, "cash.png");
}

/* Payment dialog, card: a bank card with its chip and stripe. */
static void icon_card(void) {
  cairo_surface_t* s;
  cairo_t* cr = tile(&s, 0x1E88E5, 0x1565C0);
  rounded(cr, 8, 15, 48, 34, 4);
  cairo_fill(cr);
  hex(cr, 0x1565C0);
  box(cr, 8, 21, 48, 6);
  cairo_fill(cr);
  hex(cr, 0xFBC02D);
  rounded(cr, 14, 32, 10, 8, 1.5);
  cairo_fill(cr);
  hex(cr, 0x1565C0);
  cairo_set_line_width(cr, 2.5);
  cairo_move_to(cr, 30, 42);
  cairo_line_to(cr, 50, 42);
  cairo_stroke(cr);
  save_png(cr, s, "card.png");
}

/* Payment dialog, save: a tick. */
static void icon_save(void) {
  cairo_surface_t* s;
  cairo_t* cr = tile(&s, 0x00897B, 0x00695C);
  cairo_set_line_width(cr, 8);
  cairo_move_to(cr, 16, 33);
  cairo_line_to(cr, 27, 44);
  cairo_line_to(cr, 48, 21);
  cairo_stroke(cr);
  save_png(cr, s, "save.png");
}

/* Payment dialog, do not save: a cross. */
static void icon_notsave(void) {
  cairo_surface_t* s;
  cairo_t* cr = tile(&s, 0x757575, 0x545454);
  cairo_set_line_width(cr, 8);
  cairo_move_to(cr, 20, 20);
  cairo_line_to(cr, 44, 44);
  cairo_move_to(cr, 44, 20);
  cairo_line_to(cr, 20, 44);
  cairo_stroke(cr);
  save_png(cr, s, "notsave.png");
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: draw <folder>\n");
    return 2;
  }
  draw_dir = argv[1];
  icon_billprintservice();
  icon_prebill();
  icon_payment();
  icon_cancelbill();
  icon_printclose();
  icon_discount();
  icon_more();
  icon_divbill();
  icon_cash();
  icon_card();
  icon_save();
  icon_notsave();
  return 0;
}
