// Polygons: open and closed outlines through the clipped line, filled polygons of any number of
// corners by an active-edge scan, and filled triangles as the fast case of the same rule.
//
// The fill rule: pixel (x, y) is filled when the point (x, y) lies inside the polygon (even-odd,
// or non-zero winding with fillnonzero); a point on an edge belongs to the polygon when the edge
// is a left edge or a top edge. Each row y meets an edge from ya to yb when ya <= y < yb, and
// a row's span runs from the first column at or right of its left crossing to the last column
// left of its right crossing. Two polygons sharing an edge therefore share no pixel and leave no
// gap between them.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "pelrin/core/shapes.h"

namespace pelrin {

namespace {

using shapes::edge_walk;
using shapes::span_sink;

struct poly_edge {
    int64_t xa, ya, xb, yb; // absolute, ya < yb
    int dir;                // +1 downwards as given, -1 upwards
    edge_walk w;
};

// Kept between calls so that a polygon costs no allocation once the lists have grown; the library
// draws from one thread.
struct polygon_store {
    std::vector<poly_edge> edges;
    std::vector<poly_edge*> active;
    std::vector<int32_t> columns; // per column of the viewport, and one past its right edge
};
polygon_store& store() {
    static polygon_store s;
    return s;
}

// The spans of one row from its crossings taken in column order: a pixel is inside when the
// crossings at or left of it are odd in number (even-odd) or have directions that do not sum to
// zero (non-zero winding). step() takes every crossing at column x at once, `delta` being their
// count or the sum of their directions.
struct row_sweep {
    span_sink& out;
    int64_t y;
    bool nonzero;
    int64_t state = 0, from = 0;
    bool in = false;
    void step(int64_t x, int64_t delta) {
        state += delta;
        const bool now = nonzero ? state != 0 : (state & 1) != 0;
        if (now == in) return;
        if (now)
            from = x;
        else
            out.span(y, from, x - 1);
        in = now;
    }
};

} // namespace

void tpelrin::polyline(std::span<const shape_point> points, uint32_t col, int32_t flags) {
    if (mode.actviewport.empty()) return;
    for (size_t i = 1; i < points.size(); ++i)
        line(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, col, flags);
}

void tpelrin::polygon(std::span<const shape_point> points, uint32_t col, int32_t flags) {
    if (mode.actviewport.empty()) return;
    polyline(points, col, flags);
    if (points.size() > 2) line(points.back().x, points.back().y, points[0].x, points[0].y, col, flags);
}

// The cost is n log n in the corners (sorting the edges once) plus, for each row, the edges that
// cross it: their crossings are put in column order by sorting them when they are few beside the
// viewport's width, or by counting them per column when they are many (a million corners on a
// small surface put hundreds of thousands of crossings on each row).
void tpelrin::fill_polygon(std::span<const shape_point> points, uint32_t col, int32_t flags) {
    if (points.size() < 3 || mode.actviewport.empty()) return;
    span_sink out(*this, col, flags);
    polygon_store& st = store();
    auto& edges = st.edges;
    edges.clear();
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (size_t i = 0; i < points.size(); ++i) {
        const shape_point& p = points[i];
        const shape_point& q = points[i + 1 < points.size() ? i + 1 : 0];
        if (p.y == q.y) continue; // a horizontal edge crosses no row
        poly_edge e{};
        const bool down = p.y < q.y;
        const shape_point& a = down ? p : q;
        const shape_point& b = down ? q : p;
        e.xa = int64_t(a.x) + out.x1, e.ya = int64_t(a.y) + out.y1;
        e.xb = int64_t(b.x) + out.x1, e.yb = int64_t(b.y) + out.y1;
        e.dir = down ? 1 : -1;
        top = std::min(top, e.ya), bottom = std::max(bottom, e.yb);
        edges.push_back(e);
    }
    int64_t first, last;
    if (edges.empty() || !out.rows(top, bottom - 1, first, last)) return;
    std::sort(edges.begin(), edges.end(), [](const poly_edge& l, const poly_edge& r) { return l.ya < r.ya; });
    auto& active = st.active;
    active.clear();
    const bool nonzero = flags & fillnonzero;
    // Crossings left of the viewport count for every pixel of the row, those right of it for
    // none: they are taken at its left edge and one past its right edge.
    const int64_t width = out.x2 - out.x1 + 1;
    // The counts are left at zero after every row, so the buffer only ever grows.
    if (st.columns.size() < size_t(width + 1)) st.columns.resize(size_t(width + 1), 0);
    size_t next = 0;
    for (int64_t y = first; y <= last; ++y) {
        // Edges that reach this row join (those above the viewport join on its first row).
        for (; next < edges.size() && edges[next].ya <= y; ++next) {
            poly_edge& e = edges[next];
            if (e.yb <= y) continue;
            e.w.start(e.xa, e.ya, e.xb, e.yb, y);
            active.push_back(&e);
        }
        std::erase_if(active, [y](const poly_edge* e) { return e->yb <= y; });
        row_sweep sweep{out, y, nonzero};
        auto column_of = [&](int64_t x) { return std::clamp<int64_t>(x - out.x1, 0, width); };
        if (int64_t(active.size()) * 8 < width) {
            // The active list itself is kept in order: from row to row it changes little, and
            // for a few edges an insertion sort then costs about one pass.
            auto by_crossing = [](const poly_edge* l, const poly_edge* r) { return l->w.x < r->w.x; };
            if (active.size() <= 32) {
                for (size_t i = 1; i < active.size(); ++i) {
                    poly_edge* e = active[i];
                    size_t j = i;
                    for (; j > 0 && by_crossing(e, active[j - 1]); --j) active[j] = active[j - 1];
                    active[j] = e;
                }
            } else {
                std::sort(active.begin(), active.end(), by_crossing);
            }
            for (const poly_edge* e : active) sweep.step(out.x1 + column_of(e->w.x), nonzero ? e->dir : 1);
        } else {
            int32_t* count = st.columns.data();
            for (const poly_edge* e : active) count[column_of(e->w.x)] += nonzero ? e->dir : 1;
            for (int64_t c = 0; c <= width; ++c)
                if (count[c]) sweep.step(out.x1 + c, count[c]), count[c] = 0;
        }
        for (poly_edge* e : active) e->w.next();
    }
}

void tpelrin::fill_triangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                            uint32_t col, int32_t flags) {
    if (mode.actviewport.empty()) return;
    span_sink out(*this, col, flags);
    struct corner {
        int64_t x, y;
    };
    corner c[3] = {{x1 + out.x1, y1 + out.y1}, {x2 + out.x1, y2 + out.y1}, {x3 + out.x1, y3 + out.y1}};
    if (c[1].y < c[0].y) std::swap(c[0], c[1]);
    if (c[2].y < c[1].y) std::swap(c[1], c[2]);
    if (c[1].y < c[0].y) std::swap(c[0], c[1]);
    int64_t first, last;
    if (!out.rows(c[0].y, c[2].y - 1, first, last)) return;
    // The long edge from the top corner to the bottom one, and the upper or the lower short edge.
    edge_walk lng, shrt;
    lng.start(c[0].x, c[0].y, c[2].x, c[2].y, first);
    const bool upper = first < c[1].y;
    if (upper)
        shrt.start(c[0].x, c[0].y, c[1].x, c[1].y, first);
    else
        shrt.start(c[1].x, c[1].y, c[2].x, c[2].y, first);
    for (int64_t y = first; y <= last; ++y) {
        if (y == c[1].y && y != first) shrt.start(c[1].x, c[1].y, c[2].x, c[2].y, y);
        out.span(y, std::min(lng.x, shrt.x), std::max(lng.x, shrt.x) - 1);
        lng.next(), shrt.next();
    }
}

} // namespace pelrin
