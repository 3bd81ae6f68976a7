/* What the screens' picture programs share: the output folder, rounded shapes, colours, the
   coloured icon tile and the PNG writer. Included by <screen>/images/draw.c. */
#ifndef SERVANTO_SCREENS_DRAW_H
#define SERVANTO_SCREENS_DRAW_H
#include <cairo.h>
#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* draw_dir;

static inline void path_of(char* out, size_t n, const char* name) { snprintf(out, n, "%s/%s", draw_dir, name); }

static inline void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

static inline void hex(cairo_t* cr, unsigned rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0,
                       (rgb & 255) / 255.0);
}

/* A coloured tile with a slight shade at the bottom, the symbol drawn on top in white. */
static inline cairo_t* tile(cairo_surface_t** s, unsigned top, unsigned bottom) {
  *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
  cairo_t* cr = cairo_create(*s);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 64);
  cairo_pattern_add_color_stop_rgb(g, 0, ((top >> 16) & 255) / 255.0, ((top >> 8) & 255) / 255.0,
                                   (top & 255) / 255.0);
  cairo_pattern_add_color_stop_rgb(g, 1, ((bottom >> 16) & 255) / 255.0,
                                   ((bottom >> 8) & 255) / 255.0, (bottom & 255) / 255.0);
  rounded(cr, 2, 2, 60, 60, 12);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  return cr;
}

static inline void save_png(cairo_t* cr, cairo_surface_t* s, const char* name) {
  char p[1024];
  path_of(p, sizeof p, name);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  if (cairo_surface_write_to_png(s, p) != CAIRO_STATUS_SUCCESS) {
    fprintf(stderr, "cannot write %s\n", p);
    exit(1);
  }
  cairo_surface_destroy(s);
}

static inline void box(cairo_t* cr, double x, double y, double w, double h) {
  cairo_move_to(cr, x, y);
  cairo_line_to(cr, x + w, y);
  cairo_line_to(cr, x + w, y + h);
  cairo_line_to(cr, x, y + h);
  cairo_close_path(cr);
}

#endif
