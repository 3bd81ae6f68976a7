/* Draws the pictures of the login screen and the main menu: seven 64 x 64 PNG icons and two
   JPEG pictures, written into the folder given as the first argument. Run by ../../draw.sh. */
#include "../../draw.h"

/* jpeglib.h needs size_t and FILE first */
#include <jpeglib.h>

static void icon_tables(void) {
  cairo_surface_t* s;
  cairo_t* cr = tile(&s, 0x43A047, 0x2E7D32);
  /* a round table seen from above with four chairs */
  cairo_arc(cr, 32, 32, 13, 0, 2 * M_PI);
  cairo_fill(cr);
  rounded(cr, 25, 8, 14, 8, 3);
  rounded(cr, 25, 48, 14, 8, 3);
  rounded(cr, 8, 25, 8, 14, 3);
  rounded(cr, 48, 25, 8, 14, 3);
  cairo_fill(cr);
  hex(cr, 0x2E7D32);
  cairo_set_line_width(cr, 2);
  cairo_arc(cr, 32, 32, 8, 0, 2 * M_PI);
  cairo_stroke(cr);
  save_png(cr, s, "tables.png");
}

static void icon_openbills(void) {
  cairo_surface_t* s;
  cairo_t* cr = tile(&s, 0x1E88E5, 0x1565C0);
  /* a receipt with a torn edge */
  cairo_move_to(cr, 17, 9);
  cairo_line_to(cr, 47, 9);
  cairo_line_to(cr, 47, 52);
  for (int i = 0; i < 6; ++i) {
    cairo_line_to(cr, 47 - 2.5 - i * 5, 56);
    cairo_line_to(cr, 47 - 5 - i * 5, 52);
  }
  cairo_close_path(cr);
  cairo_fill(cr);
  hex(cr, 0x1565C0);
  cairo_set_line_width(cr, 3);
  for (int i = 0; i < 4; ++i) {
    cairo_move_to(cr, 22, 17 + i * 8);
    cairo_line_to(cr, i == 3 ? 32 : 42, 17 + i * 8);
  }
  cairo_stroke(cr);
  cairo_arc(cr, 39, 41, 3, 0, 2 * M_PI);
  cairo_fill(cr);
  save_png(cr, s, "openbills.png");
}

static void icon_inventory(void) {
  cairo_surface_t* s;
  cairo_t* cr = tile(&s, 0x8E24AA, 0x6A1B9A);
  /* a clipboard with ticked lines */
  rounded(cr, 14, 10, 36, 46, 4);
  cairo_fill(cr);
  hex(cr, 0x6A1B9A);
  rounded(cr, 24, 6, 16, 9, 3);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  rounded(cr, 27, 8, 10, 4, 2);
  cairo_fill(cr);
  hex(cr, 0x6A1B9A);
  cairo_set_line_width(cr, 2.5);
  for (int i = 0; i < 3; ++i) {
    double y = 24 + i * 10;
    cairo_move_to(cr, 19, y);
    cairo_line_to(cr, 22, y + 3);
    cairo_line_to(cr, 27, y - 3);
    cairo_move_to(cr, 31, y);
    cairo_line_to(cr, 44, y);
  }
  cairo_stroke(cr);
  save_png(cr, s, "inventory.png");
}

static void icon_invoice01(void) {
  cairo_surface_t* s;
  cairo_t* cr = tile(&s, 0xFB8C00, 0xEF6C00);
  /* an open box with an arrow going in */
  box(cr, 14, 32, 36, 22);
  cairo_fill(cr);
  cairo_move_to(cr, 14, 32);
  cairo_line_to(cr, 8, 26);
  cairo_line_to(cr, 20, 26);
  cairo_line_to(cr, 26, 32);
  cairo_close_path(cr);
  cairo_move_to(cr, 50, 32);
  cairo_line_to(cr, 56, 26);
  cairo_line_to(cr, 44, 26);
  cairo_line_to(cr, 38, 32);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_set_line_width(cr, 5);
  cairo_move_to(cr, 32, 7);
  cairo_line_to(cr, 32, 27);
  cairo_stroke(cr);
  cairo_move_to(cr, 23, 22);
  cairo_line_to(cr, 32, 33);
  cairo_line_to(cr, 41, 22);
  cairo_close_path(cr);
  cairo_fill(cr);
  hex(cr, 0xEF6C00);
  cairo_set_line_width(cr, 2.5);
  cairo_move_to(cr, 22, 46);
  cairo_line_to(cr, 42, 46);
  cairo_stroke(cr);
  save_png(cr, s, "invoice01.png");
}

static void arrow(cairo_t* cr, double x0, double x1, double y) {
  double dir = x1 > x0 ? 1 : -1;
  cairo_set_line_width(cr, 5);
  cairo_move_to(cr, x0, y);
  cairo_line_to(cr, x1 - dir * 8, y);
  cairo_stroke(cr);
  cairo_move_to(cr, x1, y);
  cairo_line_to(cr, x1 - dir * 11, y - 9);
  cairo_line_to(cr, x1 - dir * 11, y + 9);
  cairo_close_path(cr);
  cairo_fill(cr);
}

static void icon_invoice05(void) {
  cairo_surface_t* s;
  cairo_t* cr = tile(&s, 0x00ACC1, 0x00838F);
  /* goods moving from one store to another */
  arrow(cr, 12, 52, 22);
  arrow(cr, 52, 12, 42);
  save_png(cr, s, "invoice05.png");
}

static void icon_invoice04(void) {
  cairo_surface_t* s;
  cairo_t* cr = tile(&s, 0xE53935, 0xC62828);
  /* a bin */
  rounded(cr, 13, 13, 38, 6, 2);
  rounded(cr, 26, 8, 12, 6, 2);
  cairo_fill(cr);
  cairo_move_to(cr, 17, 22);
  cairo_line_to(cr, 47, 22);
  cairo_line_to(cr, 44, 56);
  cairo_line_to(cr, 20, 56);
  cairo_close_path(cr);
  cairo_fill(cr);
  hex(cr, 0xC62828);
  cairo_set_line_width(cr, 3);
  for (int i = 0; i < 3; ++i) {
    double x = 25 + i * 7;
    cairo_move_to(cr, x, 28);
    cairo_line_to(cr, x + (i - 1) * 0.6, 50);
  }
  cairo_stroke(cr);
  save_png(cr, s, "invoice04.png");
}

static void icon_pricecheck(void) {
  cairo_surface_t* s;
  cairo_t* cr = tile(&s, 0xFDD835, 0xF9A825);
  /* a price tag on a string */
  cairo_save(cr);
  cairo_translate(cr, 32, 32);
  cairo_rotate(cr, -M_PI / 4);
  cairo_move_to(cr, -22, -11);
  cairo_line_to(cr, 12, -11);
  cairo_line_to(cr, 24, 0);
  cairo_line_to(cr, 12, 11);
  cairo_line_to(cr, -22, 11);
  cairo_close_path(cr);
  cairo_fill(cr);
  hex(cr, 0xF9A825);
  cairo_arc(cr, 12, 0, 3.5, 0, 2 * M_PI);
  cairo_fill(cr);
  hex(cr, 0x795548);
  cairo_set_line_width(cr, 2.5);
  cairo_move_to(cr, -15, -4);
  cairo_line_to(cr, 3, -4);
  cairo_move_to(cr, -15, 4);
  cairo_line_to(cr, -2, 4);
  cairo_stroke(cr);
  cairo_restore(cr);
  save_png(cr, s, "pricecheck.png");
}

static void save_jpeg(cairo_surface_t* s, const char* name) {
  char p[1024];
  path_of(p, sizeof p, name);
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  FILE* f = fopen(p, "wb");
  if (!f) {
    fprintf(stderr, "cannot write %s\n", p);
    exit(1);
  }
  struct jpeg_compress_struct c;
  struct jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = (JDIMENSION)w;
  c.image_height = (JDIMENSION)h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 88, TRUE);
  jpeg_start_compress(&c, TRUE);
  unsigned char* row = malloc((size_t)w * 3);
  while (c.next_scanline < c.image_height) {
    const unsigned char* src = data + (size_t)c.next_scanline * (size_t)stride;
    for (int x = 0; x < w; ++x) {
      /* CAIRO_FORMAT_RGB24: native-endian 0x00RRGGBB */
      unsigned px;
      memcpy(&px, src + x * 4, 4);
      row[x * 3] = (unsigned char)(px >> 16);
      row[x * 3 + 1] = (unsigned char)(px >> 8);
      row[x * 3 + 2] = (unsigned char)px;
    }
    JSAMPROW r = row;
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  free(row);
  fclose(f);
}

/* The sign-in picture: a serving cloche on a plate. */
static void picture_login(void) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 76, 72);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  hex(cr, 0x1565C0);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  /* plate */
  rounded(cr, 6, 52, 64, 6, 3);
  cairo_fill(cr);
  /* dome */
  cairo_arc(cr, 38, 50, 27, M_PI, 2 * M_PI);
  cairo_close_path(cr);
  cairo_fill(cr);
  /* knob */
  cairo_arc(cr, 38, 20, 4.5, 0, 2 * M_PI);
  cairo_fill(cr);
  /* shine */
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 3);
  cairo_arc(cr, 38, 50, 20, M_PI * 1.18, M_PI * 1.42);
  cairo_stroke(cr);
  /* steam */
  hex(cr, 0x90CAF9);
  cairo_set_line_width(cr, 2.5);
  for (int i = 0; i < 3; ++i) {
    double x = 28 + i * 10;
    cairo_move_to(cr, x, 13);
    cairo_curve_to(cr, x - 4, 10, x + 4, 7, x, 3);
  }
  cairo_stroke(cr);
  cairo_destroy(cr);
  save_jpeg(s, "login.jpg");
  cairo_surface_destroy(s);
}

/* The settings picture: a tall strip with a gear and three sliders. */
static void picture_setting(void) {
  const int w = 85, h = 240;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(g, 0, 0x19 / 255.0, 0x85 / 255.0, 0xD0 / 255.0);
  cairo_pattern_add_color_stop_rgb(g, 1, 0x0D / 255.0, 0x47 / 255.0, 0xA1 / 255.0);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  /* gear */
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_save(cr);
  cairo_translate(cr, w / 2.0, 52);
  for (int i = 0; i < 8; ++i) {
    cairo_save(cr);
    cairo_rotate(cr, i * M_PI / 4);
    cairo_rectangle(cr, -5, -27, 10, 10);
    cairo_restore(cr);
  }
  cairo_fill(cr);
  cairo_arc(cr, 0, 0, 20, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0x19 / 255.0, 0x85 / 255.0, 0xD0 / 255.0);
  cairo_arc(cr, 0, 0, 8, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_restore(cr);
  /* sliders */
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  const double knob[3] = {0.3, 0.7, 0.45};
  for (int i = 0; i < 3; ++i) {
    double y = 120 + i * 38;
    cairo_set_source_rgba(cr, 1, 1, 1, 0.55);
    cairo_set_line_width(cr, 4);
    cairo_move_to(cr, 14, y);
    cairo_line_to(cr, w - 14, y);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_arc(cr, 14 + knob[i] * (w - 28), y, 7, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  save_jpeg(s, "setting.jpg");
  cairo_surface_destroy(s);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: draw <folder>\n");
    return 2;
  }
  draw_dir = argv[1];
  icon_tables();
  icon_openbills();
  icon_inventory();
  icon_invoice01();
  icon_invoice05();
  icon_invoice04();
  icon_pricecheck();
  picture_login();
  picture_setting();
  return 0;
}
