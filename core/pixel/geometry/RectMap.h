#pragma once
// A rectangular area as horizontal bands of cells, each cell carrying one value: which surface is
// visible there, whether pixels changed or moved, which tiles must be sent.

#include "core/pixel/geometry/Rect.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace vx::sys {

// Rows, top to bottom, have heights that add up to the map's height; the cells of every row,
// left to right, have widths that add up to the map's width. Cells of neighbouring rows need not
// line up. Painting splits rows and cells only where the painted value differs; nodes freed by
// merging or resetting go to spare lists and are reused before anything is allocated, so that a
// map repainted every frame stops allocating once it has reached its working size.
//
// Not thread-safe: a map belongs to one thread at a time.
template <class V> class RectMap {
public:
    struct Cell {
        Cell* prev = nullptr;
        Cell* next = nullptr;
        std::int32_t width = 0;
        V value{};
    };

    struct Row {
        Cell* firstCell = nullptr;
        std::int32_t height = 0;
        Row* next = nullptr;
        Row* prev = nullptr;
    };

    // A cursor on one cell; offsets are from the map's top-left corner. Valid until the map is
    // painted, merged, reset or assigned.
    template <bool IsConst> class Cursor {
    public:
        using MapType = std::conditional_t<IsConst, const RectMap, RectMap>;
        using RowType = std::conditional_t<IsConst, const Row, Row>;
        using CellType = std::conditional_t<IsConst, const Cell, Cell>;

        MapType* map = nullptr;
        RowType* row = nullptr;
        CellType* cell = nullptr;
        std::int32_t cellX = 0;
        std::int32_t rowY = 0;

        // The next cell of the row, else the first cell of the next row; false at the end of the
        // map, where the cursor keeps its place.
        bool next() {
            if (cell->next) {
                cellX += cell->width;
                cell = cell->next;
                return true;
            }
            if (!row->next)
                return false;
            rowY += row->height;
            row = row->next;
            cell = row->firstCell;
            cellX = 0;
            return true;
        }

        // The cell's rectangle in the coordinates of the map's owner.
        geometry::RectL rect() const {
            return {map->x() + cellX, map->y() + rowY, cell->width, row->height};
        }
    };
    using RectPtr = Cursor<false>;
    using ConstRectPtr = Cursor<true>;

    // One row of height 0 holding one cell of width 0 with the zero value, at 0, 0.
    RectMap() { firstRow_ = newRow(0, 0, V{}); }
    RectMap(const RectMap& other) : RectMap() { assign(other); }
    RectMap& operator=(const RectMap& other) {
        assign(other);
        return *this;
    }
    ~RectMap() {
        recycleAll();
        freeSpareNodes();
    }

    std::int32_t x() const { return x_; }
    std::int32_t y() const { return y_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    geometry::RectL rect() const { return {x_, y_, width_, height_}; }

    Row* firstRow() { return firstRow_; }
    const Row* firstRow() const { return firstRow_; }
    RectPtr begin() { return {this, firstRow_, firstRow_->firstCell, 0, 0}; }
    ConstRectPtr begin() const { return {this, firstRow_, firstRow_->firstCell, 0, 0}; }

    // The map covers the rectangle with one cell of that value; its nodes are reused.
    void reset(const geometry::RectL& area, const V& value) {
        recycleAll();
        firstRow_ = newRow(area.width, area.height, value);
        x_ = area.x;
        y_ = area.y;
        width_ = area.width;
        height_ = area.height;
    }

    // The cell holding the point. A point above or left of the map lands in the first row or
    // cell (callers clip first); one right of the last cell or below the last row throws the
    // text "This RectPtr cannot be located on the given map".
    RectPtr locate(std::int32_t px, std::int32_t py) { return locateIn<false>(*this, px, py); }
    ConstRectPtr locate(std::int32_t px, std::int32_t py) const {
        return locateIn<true>(*this, px, py);
    }

    // Clips the rectangle to the map and paints what is left.
    void paint(const geometry::RectL& r, const V& value) {
        const geometry::RectL clipped = geometry::intersect(r, rect());
        if (!geometry::isEmpty(clipped))
            paintAt(clipped, value);
    }

    // Gives every point of a rectangle inside the map the value, splitting rows and cells only
    // where a cell holds another value. Parts of the rectangle outside the map are not painted.
    // Works band by band down the rows, so that maps of many rows cost no stack.
    void paintAt(const geometry::RectL& r, const V& value) {
        if (r.width <= 0 || r.height <= 0)
            return;
        const RectPtr start = locate(r.x, r.y);
        Row* row = start.row;
        std::int64_t rowTop = start.rowY;
        const std::int64_t left = std::int64_t{r.x} - x_;
        const std::int64_t right = left + r.width;
        const std::int64_t bottom = std::int64_t{r.y} - y_ + r.height;
        std::int64_t bandTop = std::int64_t{r.y} - y_;
        while (row && bandTop < bottom) {
            const std::int64_t bandBottom = std::min(bottom, rowTop + row->height);
            if (spanDiffers(*row, left, right, value)) {
                if (bandTop > rowTop) {
                    row = splitRow(row, static_cast<std::int32_t>(bandTop - rowTop));
                    rowTop = bandTop;
                }
                if (rowTop + row->height > bandBottom)
                    splitRow(row, static_cast<std::int32_t>(bandBottom - rowTop));
                paintSpan(*row, left, right, value);
            }
            rowTop += row->height;
            bandTop = bandBottom;
            row = row->next;
        }
    }

    // Joins neighbouring equal cells of every row, then neighbouring rows whose cell chains are
    // equal (same number of cells, same widths and values).
    void merge() {
        for (Row* row = firstRow_; row; row = row->next) {
            Cell* cell = row->firstCell;
            while (cell->next) {
                Cell* following = cell->next;
                if (following->value == cell->value) {
                    cell->width += following->width;
                    unlinkCell(following);
                    recycleCell(following);
                } else {
                    cell = following;
                }
            }
        }
        Row* row = firstRow_;
        while (row->next) {
            Row* lower = row->next;
            if (sameCells(*row, *lower)) {
                row->height += lower->height;
                row->next = lower->next;
                if (lower->next)
                    lower->next->prev = row;
                recycleRowAndCells(lower);
            } else {
                row = lower;
            }
        }
    }

    // This map becomes a copy of the other (rows, cells, origin, size), built from its own nodes
    // first.
    void assign(const RectMap& other) {
        if (&other == this)
            return;
        recycleAll();
        firstRow_ = cloneRows(other.firstRow_);
        x_ = other.x_;
        y_ = other.y_;
        width_ = other.width_;
        height_ = other.height_;
    }

    // Deletes the spare nodes; the map itself is unchanged.
    void freeSpareNodes() {
        while (spareCells_) {
            Cell* cell = spareCells_;
            spareCells_ = cell->next;
            delete cell;
        }
        while (spareRows_) {
            Row* row = spareRows_;
            spareRows_ = row->next;
            delete row;
        }
    }

    // True when the whole map is one damaged cell (kind 2).
    bool isSingleDamagedCell() const requires requires(const V& v) { v.kind; }
    {
        const Cell* cell = firstRow_->firstCell;
        return cell->width == width_ && firstRow_->height == height_ && cell->value.kind == 2;
    }

    // True when damaged cells (kind 2) and moved cells (kind 1 with a non-zero offset) cover at
    // least `percent` per cent of the central horizontal band (the whole width, the middle half
    // of the height) or of the central vertical band (the middle half of the width, the whole
    // height). The bands lie in the map's own area, wherever its origin is.
    bool coversCentralBands(std::int32_t percent) const requires requires(const V& v) {
        v.kind;
        v.dx;
        v.dy;
    }
    {
        const std::int64_t w = width_;
        const std::int64_t h = height_;
        const geometry::RectL horizontal{x_, static_cast<std::int32_t>(y_ + h / 4), width_,
                                         static_cast<std::int32_t>(h / 2)};
        const geometry::RectL vertical{static_cast<std::int32_t>(x_ + w / 4), y_,
                                       static_cast<std::int32_t>(w / 2), height_};
        std::int64_t horizontalSum = 0;
        std::int64_t verticalSum = 0;
        ConstRectPtr at = begin();
        do {
            const V& v = at.cell->value;
            if (v.kind == 2 || (v.kind == 1 && (v.dx != 0 || v.dy != 0))) {
                const geometry::RectL cell = at.rect();
                horizontalSum += intersectionArea(cell, horizontal);
                verticalSum += intersectionArea(cell, vertical);
            }
        } while (at.next());
        return horizontalSum >= (h / 2) * w * percent / 100 ||
               verticalSum >= (w / 2) * h * percent / 100;
    }

private:
    template <bool IsConst, class Map>
    static Cursor<IsConst> locateIn(Map& map, std::int32_t px, std::int32_t py) {
        Cursor<IsConst> at;
        at.map = &map;
        std::int64_t v = std::int64_t{py} - map.y_;
        auto* row = map.firstRow_;
        while (row && v >= row->height) {
            at.rowY += row->height;
            v -= row->height;
            row = row->next;
        }
        if (row) {
            std::int64_t u = std::int64_t{px} - map.x_;
            auto* cell = row->firstCell;
            while (cell && u >= cell->width) {
                at.cellX += cell->width;
                u -= cell->width;
                cell = cell->next;
            }
            if (cell) {
                at.row = row;
                at.cell = cell;
                return at;
            }
        }
        throw "This RectPtr cannot be located on the given map";
    }

    static std::int64_t intersectionArea(const geometry::RectL& a, const geometry::RectL& b) {
        const geometry::RectL shared = geometry::intersect(a, b);
        return std::int64_t{shared.width} * shared.height;
    }

    static bool spanDiffers(const Row& row, std::int64_t left, std::int64_t right, const V& value) {
        std::int64_t cellX = 0;
        for (const Cell* cell = row.firstCell; cell && cellX < right; cell = cell->next) {
            const std::int64_t cellEnd = cellX + cell->width;
            if (cellEnd > left && !(cell->value == value))
                return true;
            cellX = cellEnd;
        }
        return false;
    }

    // Gives the columns [left, right) of the row the value, cutting the cells at the edges.
    void paintSpan(Row& row, std::int64_t left, std::int64_t right, const V& value) {
        Cell* cell = row.firstCell;
        std::int64_t cellX = 0;
        while (cell && cellX + cell->width <= left) {
            cellX += cell->width;
            cell = cell->next;
        }
        while (cell && cellX < right) {
            if (!(cell->value == value)) {
                if (cellX < left) {
                    cell = cutCell(cell, static_cast<std::int32_t>(left - cellX));
                    cellX = left;
                }
                if (cellX + cell->width > right)
                    cutCell(cell, static_cast<std::int32_t>(right - cellX));
                cell->value = value;
            }
            cellX += cell->width;
            cell = cell->next;
        }
    }

    static bool sameCells(const Row& upper, const Row& lower) {
        const Cell* a = upper.firstCell;
        const Cell* b = lower.firstCell;
        while (a && b) {
            if (a->width != b->width || !(a->value == b->value))
                return false;
            a = a->next;
            b = b->next;
        }
        return !a && !b;
    }

    Cell* newCell(std::int32_t width, const V& value) {
        Cell* cell = spareCells_;
        if (cell)
            spareCells_ = cell->next;
        else
            cell = new Cell;
        *cell = Cell{nullptr, nullptr, width, value};
        return cell;
    }

    // A row node, spare first, with no cells and not linked.
    Row* takeRow() {
        Row* row = spareRows_;
        if (row)
            spareRows_ = row->next;
        else
            row = new Row;
        *row = Row{};
        return row;
    }

    // A row of that height holding one cell, not yet linked into the map.
    Row* newRow(std::int32_t width, std::int32_t height, const V& value) {
        Row* row = takeRow();
        row->firstCell = newCell(width, value);
        row->height = height;
        return row;
    }

    void recycleCell(Cell* cell) {
        cell->prev = nullptr;
        cell->next = spareCells_;
        spareCells_ = cell;
    }

    void recycleRowAndCells(Row* row) {
        Cell* cell = row->firstCell;
        while (cell) {
            Cell* next = cell->next;
            recycleCell(cell);
            cell = next;
        }
        row->firstCell = nullptr;
        row->prev = nullptr;
        row->next = spareRows_;
        spareRows_ = row;
    }

    static void unlinkCell(Cell* cell) {
        if (cell->prev)
            cell->prev->next = cell->next;
        if (cell->next)
            cell->next->prev = cell->prev;
    }

    // Every row and cell goes to the spare lists; the map has no rows until its caller gives it
    // some.
    void recycleAll() {
        Row* row = firstRow_;
        while (row) {
            Row* next = row->next;
            recycleRowAndCells(row);
            row = next;
        }
        firstRow_ = nullptr;
    }

    // Cuts the cell at `offset` (0 < offset < width): a new cell of the same value takes the
    // right part and is returned.
    Cell* cutCell(Cell* cell, std::int32_t offset) {
        Cell* right = newCell(cell->width - offset, cell->value);
        cell->width = offset;
        right->prev = cell;
        right->next = cell->next;
        if (cell->next)
            cell->next->prev = right;
        cell->next = right;
        return right;
    }

    // The row keeps the first `distance` of its height; a new row with a copy of its cells takes
    // the rest and is returned.
    Row* splitRow(Row* row, std::int32_t distance) {
        Row* lower = takeRow();
        lower->firstCell = copyRowCells(row->firstCell);
        lower->height = row->height - distance;
        row->height = distance;
        lower->prev = row;
        lower->next = row->next;
        if (row->next)
            row->next->prev = lower;
        row->next = lower;
        return lower;
    }

    Cell* copyRowCells(const Cell* source) {
        Cell* first = nullptr;
        Cell* last = nullptr;
        for (; source; source = source->next) {
            Cell* cell = newCell(source->width, source->value);
            cell->prev = last;
            if (last)
                last->next = cell;
            else
                first = cell;
            last = cell;
        }
        return first;
    }

    Row* cloneRows(const Row* source) {
        Row* first = nullptr;
        Row* last = nullptr;
        for (; source; source = source->next) {
            Row* row = takeRow();
            row->firstCell = copyRowCells(source->firstCell);
            row->height = source->height;
            row->prev = last;
            if (last)
                last->next = row;
            else
                first = row;
            last = row;
        }
        return first;
    }

    Cell* spareCells_ = nullptr;
    Row* spareRows_ = nullptr;
    Row* firstRow_ = nullptr;
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

} // namespace vx::sys
