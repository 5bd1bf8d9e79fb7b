// The mapkit command, run as the designers run it: conversions between MovingAI maps and
// block data, renders through the block painter, brush strokes, searches and scenario
// runs, and what it refuses.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Texture2D.h"
#include "mapkit/BlockPicture.h"
#include "mapkit/TileAtlas.h"
#include "nav/AStar.h"
#include "support/TempDir.h"

namespace moon::tools {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they were written, with no line-end translation. A file that
// cannot be opened reads as empty.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What one run of the tool left behind. The status is the exit code, or -1 when the process did
// not end by exiting.
struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

// Each test gets its own temporary folder and every command runs inside it, so the tests can use
// short relative file names without meeting each other's files.
class MapkitTest : public ::testing::Test {
protected:
    // Runs mapkit with `arguments` (quoted by the caller where needed) inside the test's folder.
    Finished Mapkit(const std::string& arguments) const {
        // Every run overwrites these two files. Their text is copied into the result, so an
        // earlier Finished stays valid after a later run.
        fs::path out = dir.path() / "stdout.txt", err = dir.path() / "stderr.txt";
        // The command goes through the shell, and the && keeps mapkit from running anywhere else
        // if the folder cannot be entered. MOON_MAPKIT_EXE is a string literal that the compiler
        // joins to its neighbours. The paths are quoted here, but the arguments are passed on as
        // they stand.
        std::string command = "cd '" + dir.path().string() + "' && '" MOON_MAPKIT_EXE "' " + arguments + " >'" +
                              out.string() + "' 2>'" + err.string() + "'";
        int status = std::system(command.c_str());
        Finished run;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = ReadFile(out);
        run.err = ReadFile(err);
        return run;
    }

    [[nodiscard]] bool Exists(const fs::path& relative) const { return fs::exists(dir.path() / relative); }

    [[nodiscard]] Texture2D Picture(const fs::path& relative) const {
        std::string bytes = dir.Read(relative);
        // A picture that does not decode is recorded as a failure and replaced by an empty one.
        // The callers therefore assert the picture's size before they read pixels from it.
        auto picture = Texture2D::Decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        EXPECT_TRUE(picture) << picture.error();
        return picture ? *picture : Texture2D{};
    }

    static Rgba Pixel(const Texture2D& picture, int x, int y) {
        // Pixels lie row by row, four bytes each: in a picture 12 wide, x 1 and y 2 start at byte
        // 4 * (2 * 12 + 1) = 100. Nothing checks the range, so x and y must lie inside the
        // picture.
        const std::uint8_t* p = &picture.pixels[4 * (static_cast<std::size_t>(y) * picture.width + x)];
        return {p[0], p[1], p[2], p[3]};
    }

    test::TempDir dir;
};

TEST_F(MapkitTest, HelpAndBadCommandLines) {
    struct Case {
        const char* name;
        std::string arguments;
        int status;
        const char* err;  // the start of stderr
    };
    const Case cases[] = {
        {"help", "--help", 0, ""},
        {"a command's help", "render --help", 0, ""},
        {"no command", "", 2, "mapkit: A subcommand is required"},
        {"unknown command", "frobnicate a b", 2, "mapkit: unknown command frobnicate"},
        {"too few arguments", "convert only.map", 2, "mapkit: OUT is required"},
        {"too many arguments", "path m.txt 0 0 1 1 2", 2, "mapkit: unexpected argument 2"},
        {"unknown option", "render m.txt o.png --colour red", 2, "mapkit: unknown option --colour"},
        {"option without its value", "render m.txt o.png --cell", 2, "mapkit: --cell: 1 required INT:1..64 missing"},
        {"cell size out of range", "render m.txt o.png --cell 0", 2, "mapkit: --cell: needs a whole number"},
        {"path that is not four numbers", "render m.txt o.png --path 1,2,3", 2, "mapkit: --path: needs sx,sy,gx,gy"},
        {"cell that is not a number", "path m.txt 0 0 x 1", 2, "mapkit: gx: needs a whole-number cell, not 'x'"},
        {"brush of no size", "paint m.txt s.txt o.txt --brush 0", 2, "mapkit: --brush: needs a whole number"},
    };
    for (const Case& c : cases) {
        Finished run = Mapkit(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_TRUE(run.err.starts_with(c.err)) << c.name << ": " << run.err;
        if (c.status == 2) {
            EXPECT_TRUE(run.err.ends_with("\nRun with --help for more information.\n")) << c.name << ": " << run.err;
        } else {
            EXPECT_NE(run.out.find("Usage: mapkit"), std::string::npos) << c.name << ": " << run.out;
        }
    }
}

TEST_F(MapkitTest, ConvertGoesToBlockDataAndBackByTheExtensions) {
    dir.Write("room.map",
              "type octile\nheight 3\nwidth 4\nmap\n"
              ".G@O\n"
              "T.SW\n"
              "....\n");
    Finished run = Mapkit("convert room.map room.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    // Row by row this is 0011, 1011 and 0000. In this map . and G are free while @, O, T, S and W
    // are blocked, which makes the 2 + 3 = 5 blocked cells reported below.
    EXPECT_EQ(dir.Read("room.txt"), "4,3,001110110000");
    EXPECT_NE(run.out.find("room.txt (block data, 4 x 3, 5 blocked cells)"), std::string::npos) << run.out;

    run = Mapkit("convert room.txt back.map");
    ASSERT_EQ(run.status, 0) << run.err;
    // Block data keeps no kinds of terrain, so the way back knows only . and @, and the G, O, T, S
    // and W of the first map are gone.
    EXPECT_EQ(dir.Read("back.map"), "type octile\nheight 3\nwidth 4\nmap\n..@@\n@.@@\n....\n");
    run = Mapkit("convert back.map again.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    // From block data onwards nothing more is lost: a further round trip gives the same text.
    EXPECT_EQ(dir.Read("again.txt"), dir.Read("room.txt"));

    // Blue, green and grep are free ground; red and every code from 5 up are walls. The
    // line break an editor leaves at the end is not a cell.
    dir.Write("types.txt", "4,2,01234567\n");
    run = Mapkit("convert types.txt types.map");
    ASSERT_EQ(run.status, 0) << run.err;
    // The eight codes fall into rows of four: 0123 has its one wall at 1, and 4567 has its one
    // free cell at 4.
    EXPECT_EQ(dir.Read("types.map"), "type octile\nheight 2\nwidth 4\nmap\n.@..\n.@@@\n");
}

TEST_F(MapkitTest, MalformedInputIsRefusedAndNothingIsWritten) {
    struct Case {
        const char* name;
        const char* file;
        std::string content;
        const char* reason;  // in stderr
    };
    // Each file breaks one rule of its format. For example, g.txt announces 3 x 2 = 6 cells and
    // holds five, h.txt has no size before its cells, and d.map promises three rows and ends after
    // two.
    const Case cases[] = {
        {"no type line", "a.map", "height 1\nwidth 1\nmap\n.\n", "no \"type\" line"},
        {"no map line", "b.map", "type octile\nheight 1\nwidth 1\n.\n", ""},
        {"a short row", "c.map", "type octile\nheight 2\nwidth 3\nmap\n...\n..\n", "row 1 has 2 cells instead of 3"},
        {"a row missing", "d.map", "type octile\nheight 3\nwidth 2\nmap\n..\n..\n", "2 rows instead of 3"},
        {"a row too many", "e.map", "type octile\nheight 1\nwidth 2\nmap\n..\n..\n", "more than 1 rows"},
        {"a height that is no number", "f.map", "type octile\nheight two\nwidth 2\nmap\n..\n..\n", ""},
        {"block data short of cells", "g.txt", "3,2,01234", "not block data"},
        {"block data without a size", "h.txt", "012340", "not block data"},
        {"block data without cells", "i.txt", "0,0,", "has no cells"},
    };
    for (const Case& c : cases) {
        dir.Write(c.file, c.content);
        Finished run = Mapkit(std::string("convert ") + c.file + " out.any");
        // Status 1 marks input that was refused, as against 2 for a bad command line.
        EXPECT_EQ(run.status, 1) << c.name;
        // Block data the search's own reader refuses is also on its error line before ours.
        const std::string ours = std::string("mapkit: ") + c.file + ": ";
        // The line is searched for anywhere in stderr because another message may stand before it.
        EXPECT_NE(run.err.find(ours), std::string::npos) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << ": " << run.err;
        // All rows share this output name, so a file left behind by one would also fail the rows
        // after it.
        EXPECT_FALSE(Exists("out.any")) << c.name;
    }
    Finished missing = Mapkit("convert nowhere.map out.txt");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nowhere.map is not a file"), std::string::npos) << missing.err;
    EXPECT_FALSE(Exists("out.txt"));
}

TEST_F(MapkitTest, RenderDrawsEachCellWithItsAtlasTile) {
    // Row 0: white, red, blue; row 1: green, grep, 7 (a wall without a tile of its own).
    dir.Write("m.txt", "3,2,012347");
    // At 4 pixels a cell, the 3 x 2 map comes out as 12 x 8.
    Finished run = Mapkit("render m.txt m.png --cell 4");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("m.png (12 x 8 pixels, 1 chunk)"), std::string::npos) << run.out;
    Texture2D picture = Picture("m.png");
    ASSERT_EQ(picture.width, 12);
    ASSERT_EQ(picture.height, 8);
    struct Case {
        const char* name;
        int cellX, cellY;
        std::int32_t code;
    };
    // The code is the one whose colour is expected, which differs from the map's own only in the
    // last row: 7 has no tile and is drawn with the colour of 1.
    const Case cases[] = {
        {"white", 0, 0, 0}, {"red", 1, 0, 1}, {"blue", 2, 0, 2},
        {"green", 0, 1, 3}, {"grep", 1, 1, 4}, {"7 drawn as a wall", 2, 1, 1},
    };
    // All 16 pixels of a cell are compared, so a tile shifted by a single pixel shows up. Cell
    // 2,1, for instance, covers x 8 to 11 and y 4 to 7.
    for (const Case& c : cases) {
        for (int dy = 0; dy < 4; ++dy) {
            for (int dx = 0; dx < 4; ++dx) {
                EXPECT_EQ(Pixel(picture, 4 * c.cellX + dx, 4 * c.cellY + dy), TileColour(c.code)) << c.name;
            }
        }
    }
    // If both codes had the same colour, the loop above could not tell a wall from open ground.
    EXPECT_NE(TileColour(0), TileColour(1));
}

TEST_F(MapkitTest, RenderSamplesADesignersAtlasByTheQuadsTextureCoordinates) {
    // An 8 x 8 atlas of 2 x 2 tiles. White's tile (top left) and red's (beside it) each
    // have a left column and a right column of their own colour; everything else is black.
    Texture2D atlas;
    atlas.width = atlas.height = 8;
    atlas.pixels.assign(8 * 8 * 4, 0);
    // Writes one pixel into the 8-wide atlas: the row times 8 plus the column, times four bytes.
    auto set = [&](int x, int y, Rgba colour) {
        std::copy(colour.begin(), colour.end(), &atlas.pixels[4 * static_cast<std::size_t>(y * 8 + x)]);
    };
    // Four different colours, so that a sample shows both which tile it came from and which of its
    // columns.
    const Rgba whiteLeft{255, 255, 255, 255}, whiteRight{200, 200, 0, 255};
    const Rgba redLeft{255, 0, 0, 255}, redRight{0, 0, 255, 255};
    for (int y = 0; y < 2; ++y) {
        set(0, y, whiteLeft), set(1, y, whiteRight);
        set(2, y, redLeft), set(3, y, redRight);
    }
    auto png = atlas.EncodeToPNG();
    ASSERT_TRUE(png);
    // PNG data may contain zero bytes, so the view is built with an explicit length.
    dir.Write("atlas.png", std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
    dir.Write("two.txt", "2,1,01");

    // At 8 pixels a cell, each 2 x 2 tile is enlarged four times, and its columns meet in the
    // middle of the cell.
    Finished run = Mapkit("render two.txt two.png --atlas atlas.png --cell 8");
    ASSERT_EQ(run.status, 0) << run.err;
    Texture2D picture = Picture("two.png");
    ASSERT_EQ(picture.width, 16);
    ASSERT_EQ(picture.height, 8);
    // White's tile runs across the cell: its left column on the cell's left half.
    EXPECT_EQ(Pixel(picture, 1, 1), whiteLeft);
    // The samples sit at 1 and 6, well inside the halves 0 to 3 and 4 to 7, so blending at the
    // seam cannot disturb them.
    EXPECT_EQ(Pixel(picture, 1, 6), whiteLeft);
    EXPECT_EQ(Pixel(picture, 6, 1), whiteRight);
    EXPECT_EQ(Pixel(picture, 6, 6), whiteRight);
    // Red names its tile with the axes exchanged: the tile lies transposed, its left column
    // on the cell's top half (small z) and its right column on the bottom half.
    EXPECT_EQ(Pixel(picture, 9, 1), redLeft);
    // The second cell starts at x 8, so 9 and 14 are its 1 and 6. This pixel tells the two layouts
    // apart: with the tile upright it would show the right column's colour.
    EXPECT_EQ(Pixel(picture, 14, 1), redLeft);
    EXPECT_EQ(Pixel(picture, 9, 6), redRight);
    EXPECT_EQ(Pixel(picture, 14, 6), redRight);

    // An atlas that cannot be decoded fails the whole render; the tool names the file and writes
    // no picture.
    dir.Write("broken.png", "not a picture");
    run = Mapkit("render two.txt out.png --atlas broken.png");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("broken.png"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists("out.png"));
}

TEST_F(MapkitTest, RenderDrawsTheSearchedPath) {
    dir.Write("open.txt", "6,6," + std::string(36, '0'));
    // The four numbers are the start cell and the goal cell. On an open map the goal is in plain
    // sight, so the path holds the goal alone and the start is not counted as a waypoint.
    Finished run = Mapkit("render open.txt open.png --path 0,0,5,5 --cell 4");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("path of 1 waypoint,"), std::string::npos) << run.out;
    Texture2D picture = Picture("open.png");
    ASSERT_EQ(picture.width, 24);
    // Along the diagonal from the first cell's centre to the last's, away from the corners.
    EXPECT_EQ(Pixel(picture, 2, 2), PATH_COLOUR);
    // The line runs from the centre of cell 0,0 at pixel 2,2 to that of cell 5,5 at 22,22, so
    // 12,12 and 21,21 lie on it.
    EXPECT_EQ(Pixel(picture, 12, 12), PATH_COLOUR);
    EXPECT_EQ(Pixel(picture, 21, 21), PATH_COLOUR);
    // This pixel belongs to the top right cell 5,0, far from the diagonal, and keeps the ground's
    // colour.
    EXPECT_EQ(Pixel(picture, 20, 2), TileColour(0));

    // A goal walled in: the picture is still written, with both ends marked, and the
    // command says there is no path.
    dir.Write("walled.txt", "5,3,"
                            "00000"
                            "01110"
                            "01010");
    // Cell 2,2 is free, but its neighbours to the left, to the right and across the whole row
    // above are walls, so it cannot be reached even diagonally.
    run = Mapkit("render walled.txt walled.png --path 0,0,2,2");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("mapkit: no path from 0,0 to 2,2"), std::string::npos) << run.err;
    EXPECT_TRUE(Exists("walled.png"));

    // A goal outside the map is refused before anything is drawn, unlike the walled-in goal, which
    // still gets its picture.
    run = Mapkit("render walled.txt outside.png --path 0,0,9,9");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("the goal 9,9 lies outside the 5 x 3 map"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists("outside.png"));
}

TEST_F(MapkitTest, PaintAppliesTheStrokesThroughTheBrush) {
    dir.Write("m.txt", "6,4," + std::string(24, '0'));
    // Positions are in units of two cells. 1.24 and 0.76 double to 2.48 and 1.52, and the nearest
    // cell is 2 for both. 1.25 and 0.75 double to 2.5 and 1.5, which also both land on 2, so
    // halves go to the even number. A tab parts words as a space does, and a # opens a comment
    // anywhere in a line.
    dir.Write("strokes.txt",
              "# the east wall\n"
              "1.24 0.76 1\n"
              "1.25\t0.75 2   # the same cell, painted again\n"
              "\n"
              "0 1.5 4\n"
              "-3 -3 1\n"   // outside: changes nothing
              "2.5 0 9\n");  // a wall code without a tile of its own, kept in the data
    Finished run = Mapkit("paint m.txt strokes.txt painted.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    // "0 1.5" doubles to column 0 of row 3, and "2.5 0" to column 5 of row 0. Cell 2,2 was painted
    // twice and keeps the later code, 2.
    EXPECT_EQ(dir.Read("painted.txt"),
              "6,4,"
              "000009"
              "000000"
              "002000"
              "400000");
    // The stroke outside the map still counts as a stroke. The cell painted twice counts once as
    // changed, which leaves three.
    EXPECT_NE(run.out.find("(5 strokes, 3 cells changed)"), std::string::npos) << run.out;

    // A 2-cell brush at (1, 1) paints cells 2-3 of rows 2-3.
    dir.Write("one.txt", "1 1 3\n");
    // The first run wrote to painted.txt and left m.txt alone, so this brush starts from an empty
    // map again.
    run = Mapkit("paint m.txt one.txt big.txt --brush 2");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.Read("big.txt"), "6,4,000000000000003300003300");

    struct Case {
        const char* name;
        const char* strokes;
        const char* reason;
    };
    const Case refused[] = {
        {"two words", "1 2\n", "line 1: a stroke is"},
        {"a position that is no number", "# fine\nx 2 1\n", "line 2: the position x 2"},
        {"a code block data cannot hold", "1 1 16\n", "line 1: the code 16 is not a whole number from 0 to 15"},
        {"a negative code", "1 1 -1\n", "the code -1"},
    };
    for (const Case& c : refused) {
        dir.Write("bad.txt", c.strokes);
        run = Mapkit("paint m.txt bad.txt never.txt");
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << ": " << run.err;
        // One bad stroke refuses the whole file, and no partly painted map is written.
        EXPECT_FALSE(Exists("never.txt")) << c.name;
    }
}

TEST_F(MapkitTest, PathPrintsTheWaypointsTheGamesSearchFinds) {
    dir.Write("open.txt", "5,5," + std::string(25, '0'));
    Finished run = Mapkit("path open.txt 0 0 4 4");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "4,4\n") << "in plain sight: the goal alone";

    // A wall across the middle with a gap at its east end: the same waypoints the search
    // answers in-process, ending at the goal.
    const std::string walled = "5,5,"
                               "00000"
                               "00000"
                               "11110"
                               "00000"
                               "00000";
    dir.Write("walled.txt", walled);
    // The expected waypoints come from the search class itself and are not written out here. The
    // test holds the tool to the search's answer, so a change in the search's choice of waypoints
    // does not break it.
    AStar search;
    ASSERT_TRUE(search.LoadBlockText(walled, 1));
    const std::vector<MapCell>* expected = search.GetPath(MapCell(0, 0), MapCell(0, 4), SeekStatus::run);
    ASSERT_NE(expected, nullptr);
    std::string lines;
    // Builds the tool's own output form, one "x,y" line for each waypoint.
    for (const MapCell& cell : *expected) lines += std::to_string(cell._x) + "," + std::to_string(cell._y) + "\n";
    run = Mapkit("path walled.txt 0 0 0 4");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, lines);
    EXPECT_TRUE(run.out.ends_with("0,4\n")) << run.out;
    // The wall hides the goal from the start, so there must be a turn before it. Without this
    // check, a search that answered with the goal alone would also pass.
    EXPECT_GT(expected->size(), 1u);
    run = Mapkit("path walled.txt 0 0 0 4 --auto");
    EXPECT_EQ(run.out, lines) << "the search always expands by the player's rule";

    dir.Write("closed.txt", "5,3,"
                            "00000"
                            "01110"
                            "01010");
    // Having no path is an answer and goes to stdout, while status 1 lets a script tell it from
    // success.
    run = Mapkit("path closed.txt 0 0 2 2");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "no path\n");
    run = Mapkit("path closed.txt 1 1 1 1");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "no path\n") << "start is goal";
    // The -1 has to be read as a coordinate and not as an option; the bounds check then names the
    // start as the cell at fault.
    run = Mapkit("path closed.txt -1 0 3 2");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("the start -1,0 lies outside the 5 x 3 map"), std::string::npos) << run.err;
}

TEST_F(MapkitTest, ScenSetsEachPathBesideTheOptimum) {
    dir.Write("maps/small.map", "type octile\nheight 3\nwidth 4\nmap\n....\n.@@.\n....\n");
    // After the bucket and the map's name come the map's width and height, the start cell, the
    // goal cell and the optimal length. The scenarios cover a straight run, a start that is its
    // own goal, and a way around the two walls.
    dir.Write("small.map.scen",
              "version 1\n"
              "0\tsmall.map\t4\t3\t0\t0\t3\t0\t3.00000000\n"
              "0\tsmall.map\t4\t3\t2\t2\t2\t2\t0.00000000\n"
              "1\tsmall.map\t4\t3\t0\t2\t3\t0\t3.82842712\n");
    Finished run = Mapkit("scen small.map.scen --maps maps");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    // The heading, one row for each of the three scenarios, and the summary.
    ASSERT_EQ(rows.size(), 5u) << run.out;
    EXPECT_EQ(rows[0], "scenario\tbucket\tstart\tgoal\tlength\toptimal\tratio");
    EXPECT_EQ(rows[1], "1\t0\t0,0\t3,0\t3.0000\t3.0000\t1.0000");
    // The optimum is 0 here, so no ratio can be formed and a dash stands in its place.
    EXPECT_EQ(rows[2], "2\t0\t2,2\t2,2\t0.0000\t0.0000\t-");
    // The length and ratio of the third path are left open; only the cells it joins are fixed.
    EXPECT_TRUE(rows[3].starts_with("3\t1\t0,2\t3,0\t")) << rows[3];
    EXPECT_TRUE(rows[4].starts_with("scenarios 3, found 3, mean ratio ")) << rows[4];

    // Without --maps the maps are looked for beside the scenario file.
    run = Mapkit("scen small.map.scen");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("small.map is not a file"), std::string::npos) << run.err;

    // This scenario file lies beside the map, so the map is found, and the width of 5 it claims
    // can be compared with the real 4.
    dir.Write("maps/wrong.scen", "version 1\n0\tsmall.map\t5\t3\t0\t0\t3\t0\t3.0\n");
    run = Mapkit("scen maps/wrong.scen");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("expects small.map to be 5 x 3, it is 4 x 3"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "refused before the first search";

    dir.Write("maps/bad.scen", "version 1\n0\tsmall.map\t4\t3\n");
    run = Mapkit("scen maps/bad.scen");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("line 2 is not a scenario"), std::string::npos) << run.err;
}

// The shared benchmark maps, read where they are kept; the test skips without them.
fs::path MapData() {
    // The environment variable wins over the folder set when the tests were built. The quoted name
    // is the variable and the bare one below is a macro; the preprocessor does not expand names
    // inside quotes.
    if (const char* folder = std::getenv("MOON_MAP_DATA")) return folder;
    return MOON_MAP_DATA;
}

TEST_F(MapkitTest, ScenFindsEveryArenaScenario) {
    const fs::path scen = MapData() / "arena.map.scen";
    // The folder has to be an absolute path: a relative one would be looked up from the test's own
    // directory here but from the temporary folder once mapkit runs.
    if (!fs::exists(scen)) GTEST_SKIP() << "no map data at " << MapData();
    // The path is quoted because it goes through the shell and may contain spaces.
    Finished run = Mapkit("scen '" + scen.string() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("scenarios 130, found 130, mean ratio "), std::string::npos) << run.out;
}

TEST_F(MapkitTest, TypesListsMapTypesAndThingsByGroup) {
    // "村庄=1,野外=2" in GB2312, three folders above the data path; the tables two above.
    dir.Write("ExcelConfig/MapType.txt", "\xb4\xe5\xd7\xaf=1,\xd2\xb0\xcd\xe2=2\r\n");
    // The LC line names the columns and each L1 line is one record. A monster's group is its id
    // without the last four digits: 1010001 falls in group 101 and 1020001 in group 102.
    dir.Write("x/GameLua/Config/Excel/dt_monster.lua", "LC = {\"id\",\"name\",\"Prefab\",\"level\"}\n"
                                                      "L1 = {1010001,\"野狼\",\"monsters/wolf\",5}\n"
                                                      "L1 = {1020001,\"山贼\",\"\",10}\n");
    dir.Write("x/GameLua/Config/Excel/dt_transport.lua", "LC = {\"id\",\"name\",\"Prefab\"}\n"
                                                        "L1 = {2010001,\"去主城\",\"\"}\n");
    // The tables are found by climbing from this folder, so it has to exist even though it stays
    // empty. From x/y/z, three steps up is the test's folder with ExcelConfig, and two steps up is
    // x with GameLua.
    fs::create_directories(dir.path() / "x/y/z");
    Finished run = Mapkit("types x/y/z");
    ASSERT_EQ(run.status, 0) << run.err;
    // The longer pieces span several lines, so they fix the order of heading, group and entry as
    // well as the text. Transports stand directly under their heading, with no group and no level.
    for (const char* line : {"  1\t村庄\n", "  2\t野外\n", "怪物:\n  group 101:\n    1010001\t野狼\tlevel 5\tmonsters/wolf\n",
                             "  group 102:\n    1020001\t山贼\tlevel 10\n", "跳转点:\n  2010001\t去主城\n"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " in\n" << run.out;
    }
}

}  // namespace
}  // namespace moon::tools
