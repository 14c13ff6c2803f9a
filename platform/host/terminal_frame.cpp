// The emulated screen as terminal cells, the escape sequences that redraw them, and the text
// screen's rows as lines in colour. The terminal front end draws with them; host.cpp asks
// whether the last text screen holds something.
#include <algorithm>
#include <cstdio>

#include "platform/display_output.h"
#include "platform/host/terminal.h"
#include "platform/host/text_dump.h"

namespace {

constexpr int TEXT_CHAR_WIDTH = 8; // the text render's 8 x 16 font
constexpr int TEXT_CHAR_HEIGHT = 16;
constexpr uint32_t UPPER_HALF_BLOCK = 0x2580;
// Lies above the 24-bit range that box_colour returns, so it cannot equal a mean colour and the
// first cell written sends its colours.
constexpr uint32_t NO_COLOUR = 0xFFFFFFFF; // the colour state before the first cell

// Layer 38 sets the foreground and 48 the background, in the 24-bit form of the sequence. The
// longest result, with three components of 255, is 19 characters and so fits the buffer.
void put_colour(std::string& out, int layer, uint32_t rgb)
{
    char sequence[32];
    std::snprintf(sequence, sizeof sequence, "\x1b[%d;2;%u;%u;%um", layer, rgb >> 16 & 0xFF,
                  rgb >> 8 & 0xFF, rgb & 0xFF);
    out += sequence;
}

// 80 x 25 characters with the colours the render gave their ink and their paper, centred; a
// terminal smaller than that shows the top-left part.
void text_frame(const ScreenImage& image, TerminalFrame& frame)
{
    const uint8_t* text = text_buffer();
    // A terminal 100 columns wide gives a left margin of 10; a narrower one than the text would
    // give a negative margin, which max turns into 0.
    int left = std::max(0, (frame.columns - TEXT_COLUMNS) / 2);
    int top = std::max(0, (frame.rows - TEXT_ROWS) / 2);
    for (int row = 0; row < TEXT_ROWS && top + row < frame.rows; ++row) {
        for (int column = 0; column < TEXT_COLUMNS && left + column < frame.columns; ++column) {
            // Two bytes stand for each character, and the first is its code. The attribute after
            // it is not read here, because the colours are taken from the rendered pixels.
            const uint8_t ch = text[(row * TEXT_COLUMNS + column) * 2];
            const uint8_t* lines = glyph(ch, TEXT_CHAR_HEIGHT);
            const int x = column * TEXT_CHAR_WIDTH, y = row * TEXT_CHAR_HEIGHT;
            // An image too small for this character's box would be read past its edge, so the cell
            // keeps its default value.
            if (x + TEXT_CHAR_WIDTH > image.width || y + TEXT_CHAR_HEIGHT > image.height)
                continue;
            TerminalCell cell;
            bool ink = false, paper = false;
            for (int line = 0; line < TEXT_CHAR_HEIGHT; ++line) {
                for (int bit = 0; bit < TEXT_CHAR_WIDTH; ++bit) {
                    uint32_t pixel = image.pixels[size_t(y + line) * image.width + x + bit];
                    // The glyph's bits tell which pixels are ink, with the top bit leftmost: 0x41
                    // marks pixels 1 and 7. Each pixel overwrites the colour of its kind, so the
                    // last one seen decides.
                    bool set = (lines[line] & (0x80 >> bit)) != 0;
                    (set ? cell.fg : cell.bg) = pixel;
                    (set ? ink : paper) = true;
                }
            }
            // A glyph with no ink, such as the space, or with no paper, such as the full block,
            // yields one colour. Copying it to the other side keeps a default colour out of the
            // cell.
            if (!ink)
                cell.fg = cell.bg;
            if (!paper)
                cell.bg = cell.fg;
            uint32_t code = cp437_to_unicode(ch);
            // A control code sent to the terminal would act on it instead of filling a cell, which
            // would put the cursor out of step with terminal_frame_update.
            cell.code = code < 0x20 || code == 0x7F ? ' ' : code;
            frame.cells[size_t(top + row) * frame.columns + left + column] = cell;
        }
    }
}

// The mean colour of the image's pixels in [x0, x1) x [y0, y1).
uint32_t box_colour(const ScreenImage& image, int x0, int x1, int y0, int y1)
{
    uint32_t r = 0, g = 0, b = 0, count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            uint32_t p = image.pixels[size_t(y) * image.width + x];
            r += p >> 16 & 0xFF;
            g += p >> 8 & 0xFF;
            b += p & 0xFF;
            ++count;
        }
    }
    // An empty box is black, and the divisions below never see a zero count.
    if (count == 0)
        return 0;
    return (r / count) << 16 | (g / count) << 8 | b / count;
}

// Half-block cells, each one column wide and two pixel rows high, so that a cell of 1:2 gives
// square halves; the picture fills the largest centred 4:3 area of them.
void graphics_frame(const ScreenImage& image, TerminalFrame& frame)
{
    if (image.width <= 0 || image.height <= 0)
        return;
    // A cell holds two pixel rows, so the height available is twice the rows. For 80 x 25, width
    // is min(80, 66) = 66 and rows is min(25, (49 + 1) / 2) = 25; for 80 x 50 they are 80 and 30,
    // with 10 rows left free above.
    int width = std::min(frame.columns, frame.rows * 2 * 4 / 3);
    int rows = std::min(frame.rows, (width * 3 / 4 + 1) / 2);
    if (width <= 0 || rows <= 0)
        return;
    int height = rows * 2;
    int left = (frame.columns - width) / 2;
    int top = (frame.rows - rows) / 2;
    for (int row = 0; row < rows; ++row) {
        // The upper half covers image rows y0 to y1 and the lower half y1 to y2. With 480 image
        // rows on a height of 50, the first cell gets 0, 9 and 19.
        int y0 = row * 2 * image.height / height;
        int y1 = (row * 2 + 1) * image.height / height;
        int y2 = (row * 2 + 2) * image.height / height;
        for (int column = 0; column < width; ++column) {
            int x0 = column * image.width / width;
            // An image narrower than the area would give some columns an empty range; the max
            // makes each take at least one pixel. The rows below are treated the same way.
            int x1 = std::max(x0 + 1, (column + 1) * image.width / width);
            TerminalCell& cell = frame.cells[size_t(top + row) * frame.columns + left + column];
            cell.code = UPPER_HALF_BLOCK;
            // The block character paints the upper half in the foreground colour and leaves the
            // lower half to the background.
            cell.fg = box_colour(image, x0, x1, y0, std::max(y0 + 1, y1));
            cell.bg = box_colour(image, x0, x1, std::max(y0, y1), std::max(y1 + 1, y2));
        }
    }
}

} // namespace

void build_terminal_frame(int columns, int rows, TerminalFrame& frame)
{
    frame.columns = std::clamp(columns, 0, MAX_FRAME_COLUMNS);
    frame.rows = std::clamp(rows, 0, MAX_FRAME_ROWS);
    // Replaces whatever the frame held, so margins and cells that are not drawn come out as
    // default cells.
    frame.cells.assign(size_t(frame.columns) * size_t(frame.rows), TerminalCell{});
    ScreenImage image;
    render_screen(image);
    if (text_mode_active())
        text_frame(image, frame);
    else
        graphics_frame(image, frame);
}

std::string terminal_frame_update(const TerminalFrame& before, const TerminalFrame& after)
{
    // Frames of different sizes have no matching cells, so after a resize every cell is sent.
    bool compare = before.columns == after.columns && before.rows == after.rows &&
                   before.cells.size() == after.cells.size();
    std::string out;
    uint32_t fg = NO_COLOUR, bg = NO_COLOUR;
    int cursor_row = -1, cursor_column = -1;
    for (int row = 0; row < after.rows; ++row) {
        for (int column = 0; column < after.columns; ++column) {
            size_t at = size_t(row) * after.columns + column;
            const TerminalCell& cell = after.cells[at];
            if (compare && before.cells[at] == cell)
                continue;
            // Writing a character moves the terminal's cursor one column on, so a run of changed
            // cells needs one move at its start.
            if (row != cursor_row || column != cursor_column) {
                char move[32];
                // Terminal positions count from 1: row 0, column 5 becomes "1;6".
                std::snprintf(move, sizeof move, "\x1b[%d;%dH", row + 1, column + 1);
                out += move;
            }
            if (cell.fg != fg)
                put_colour(out, 38, fg = cell.fg);
            if (cell.bg != bg)
                put_colour(out, 48, bg = cell.bg);
            put_utf8(out, cell.code);
            cursor_row = row;
            cursor_column = column + 1 < after.columns ? column + 1 : -1; // no wrap: it stays
        }
    }
    return out;
}

std::string text_screen_lines(const TerminalFrame& frame)
{
    // A space on coloured paper is visible, so it does not count as blank.
    auto blank = [](const TerminalCell& cell) { return cell.code == ' ' && cell.bg == 0; };
    auto row_length = [&](int row) {
        int length = frame.columns;
        while (length > 0 && blank(frame.cells[size_t(row) * frame.columns + length - 1]))
            --length;
        return length;
    };
    int rows = frame.rows;
    // Blank rows are dropped from the bottom only; one between filled rows stays as an empty line.
    // A wholly blank frame gives an empty string.
    while (rows > 0 && row_length(rows - 1) == 0)
        --rows;
    std::string out;
    for (int row = 0; row < rows; ++row) {
        // Each row that holds something ends with a reset, so the next must state its colours
        // anew.
        uint32_t fg = NO_COLOUR, bg = NO_COLOUR;
        int length = row_length(row);
        for (int column = 0; column < length; ++column) {
            const TerminalCell& cell = frame.cells[size_t(row) * frame.columns + column];
            if (cell.fg != fg)
                put_colour(out, 38, fg = cell.fg);
            if (cell.bg != bg) {
                bg = cell.bg;
                if (bg == 0)
                    out += "\x1b[49m"; // black paper is the terminal's own background
                else
                    put_colour(out, 48, bg);
            }
            put_utf8(out, cell.code);
        }
        // The reset comes before the line break so that the paper colour does not run on into the
        // next line.
        out += length > 0 ? "\x1b[0m\n" : "\n";
    }
    return out;
}

std::string last_text_screen_lines()
{
    TerminalFrame frame;
    build_terminal_frame(TEXT_COLUMNS, TEXT_ROWS, frame);
    return text_screen_lines(frame);
}
