// quire-check: a table of small books with one problem each and the line it must print; the demo
// book is clean.
#include "tools/book_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "programs/process_runner.h"
#include "support/pictures.h"
#include "support/raw_control.h"
#include "support/rows.h"
#include "support/scenario.h"

namespace quire::testing {
namespace {

namespace fs = std::filesystem;

// A clean book of one chapter, CH1.TXT; a case changes lines of it (numbered from 1).
std::vector<std::string> cleanBook() {
  return {"N",
          "The Title",
          "15",
          "1",
          "15",
          "2",
          "0",
          "7",
          "14",
          "0",
          "Header one",
          "Header two",
          "Header three",
          "sound on",
          "One",
          "CH1.TXT",
          "QUIT",
          "",
          "TRUE",
          "1",
          "0"};
}

// Repeats a whole string, as a character of several UTF-8 bytes needs; the fill constructor of
// std::string repeats a single char. A count of zero gives an empty string.
std::string repeated(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The edit is applied to the clean book first and the files are put in the folder afterwards, so a
// file named book.cfg replaces the edited book altogether. The printed lines are the complete
// expected output in order; an empty list means that the check must find nothing to say.
struct CheckCase {
  const char* name;
  std::function<void(std::vector<std::string>&)> edit;  // of the book's lines
  std::map<std::string, std::string> files;  // replacing CH1.TXT (or the book) or beside it
  std::vector<std::string> printed;
};

// Puts a fixture's entry in the folder. The name's first character may say what it is: "+" an
// executable file, "@" a symbolic link to the contents, "|" a FIFO; a name ending in "/" is a
// directory. Anything else is a file of the contents.
void makeEntry(const fs::path& folder, std::string name, const std::string& contents) {
  // The name must not be empty, since front() on an empty string is undefined. The map keys in the
  // tables hold at least one character.
  const char kind = name.front();
  // One mark is taken off at most, so an entry cannot be both a link and executable. What is left
  // is the name as it will stand in the folder.
  if (kind == '+' || kind == '@' || kind == '|') name.erase(0, 1);
  const std::string path = (folder / name).string();
  // Lets a name carry a folder of its own: "+bin/dosbox" makes bin first. For a name ending in a
  // slash the parent path is the directory itself, so it is made here already, and the
  // create_directory below finds it and reports no error.
  fs::create_directories(fs::path(path).parent_path());
  if (name.ends_with('/')) {
    fs::create_directory(path);
  } else if (kind == '@') {
    // The contents are the link's target, stored as text and not looked up. This is what lets two
    // links point at each other, or one at a name that does not exist; a relative target is
    // resolved from the link's own folder.
    fs::create_symlink(contents, path);
  } else if (kind == '|') {
    // An ASSERT leaves the function it stands in, here makeEntry and not the test, and it compiles
    // only because makeEntry returns void.
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
  } else {
    // The stream is a temporary, closed at the end of this statement, so the contents are on disk
    // before the mode is changed or the check reads them. Opening it truncates, which is how a row
    // replaces the CH1.TXT written before it. Binary mode keeps CR and LF as the row gives them.
    std::ofstream(path, std::ios::binary) << contents;
    // Without the mark the file keeps the mode it was created with, which has no execute bit; the
    // "not executable" rows depend on that.
    if (kind == '+') ::chmod(path.c_str(), 0755);
  }
}

// The line of a character without a glyph at "FILE:LINE:COLUMN", as "U+XXXX 'C'".
std::string noGlyphAt(const std::string& place, const std::string& character) {
  // The place already ends in its column. The three bytes at the end are U+25A0, the black square,
  // in UTF-8.
  return place + ": " + character + " has no code page 437 glyph; it shows as \xE2\x96\xA0";
}
std::string euroAt(const std::string& place) {
  // The three bytes are the euro sign in UTF-8. It has no place in code page 437, which makes it
  // the handy example of a character without a glyph.
  return noGlyphAt(place, "U+20AC '\xE2\x82\xAC'");
}
// The line after the last one listed of a file.
std::string moreAt(const std::string& place, const std::string& more) {
  // The place is that of the first character not listed, and the caller gives the number and the
  // noun: twelve euro signs in a file give ten lines of their own and then this one with "2 more
  // characters".
  return place + ": " + more +
         " without a code page 437 glyph or no UTF-8, from here on; a file lists 10";
}

// For the rows whose problem lies in a file beside the book, or in a whole book given as a file.
const auto unchanged = [](std::vector<std::string>&) {};
// Makes an edit that sets one line, counted from 1 as in the messages: line(16, "GONE.TXT") sets
// index 15. The text is captured by copy because the edit runs long after the caller's string is
// gone. The number must lie within the book, as the index is not checked.
auto line(int n, const std::string& text) {
  return [n, text](std::vector<std::string>& l) { l[static_cast<std::size_t>(n - 1)] = text; };
}

// Builds the table in groups: the book file, text chapters, programs and pictures, then names that
// are no readable file. The larger books and files are put together first, since rows need them as
// finished values. A new row needs a name, an edit, its files and every line it makes the check
// print, notes included.
std::vector<CheckCase> checkCases() {
  std::vector<std::string> many = cleanBook();
  // Keeps the 14 lines before the chapter list, so that the list which follows has no QUIT entry
  // and no resume lines.
  many.erase(many.begin() + 14, many.end());
  for (int i = 0; i < 102; ++i) {
    many.emplace_back("Chapter");
    many.emplace_back("CH1.TXT");
  }
  std::string lf;
  for (const std::string& l : cleanBook()) lf += l + "\n";
  std::string mixed = crlfLines(cleanBook());
  mixed.replace(mixed.find("15\r\n2\r\n"), 7, "15\n2\r\n");
  // Many rows sit on a limit. The 632 cells are 8 rows of 79: 632 accented letters pass although
  // they take 1264 bytes, and 633 do not. Eighty tabs are too long because each becomes several
  // blanks, while 600 coloured letters fit because their escapes take no cells. After the Ctrl-Z
  // in "\x1atwo\r\n" come 5 bytes: three letters, CR and LF.
  return {
      {"clean book", unchanged, {}, {}},
      // The book file.
      {"notice that is no Y or N",
       line(1, "yes"),
       {},
       {"book.cfg:1: notice line is \"yes\"; only \"Y\" shows the notice"}},
      {"book title over 76",
       line(2, std::string(80, 't')),
       {},
       {"book.cfg:2: book title is 80 characters; quire shows 76"}},
      {"colour that is no number",
       line(3, "blue"),
       {},
       {"book.cfg:3: colour line \"blue\" is not a plain number"}},
      {"colour out of range",
       line(3, "40"),
       {},
       {"book.cfg:3: colour 40 is outside 0-31; the screen shows 8"}},
      {"background out of range",
       line(4, "9"),
       {},
       {"book.cfg:4: background colour 9 is outside 0-7; the screen shows 1"}},
      {"header over 76",
       line(11, std::string(80, 'h')),
       {},
       {"book.cfg:11: header line is 80 characters; the menu shows 76"}},
      {"sound word in another case",
       line(14, "No sound"),
       {},
       {"book.cfg:14: sound line is \"No sound\"; anything but \"no sound\" means sound on"}},
      {"title over 35",
       line(15, std::string(41, 't')),
       {},
       {"book.cfg:15: title is 41 characters; the menu shows 35"}},
      {"file name over 12",
       line(16, "CHAPTER01.TXT"),
       {{"CHAPTER01.TX", "text\r\n"}},
       {"book.cfg:16: file name is 13 characters; quire reads 12"}},
      {"title without a glyph in a UTF-8 book",
       line(15, "Price in \xE2\x82\xAC"),
       {},
       {euroAt("book.cfg:15:10")}},
      // The menu shows a C1 control as the black square, where a chapter drops it.
      {"title with a C1 control",
       line(15, "Caf\xC3\xA9 \xC2\x85"),
       {},
       {noGlyphAt("book.cfg:15:6", "U+0085")}},
      {"titles without glyphs past the bound",
       [](std::vector<std::string>& l) {
         // Eight here and three below make eleven, one more than a file lists. "Prices " takes
         // columns 1 to 7, so the first is at column 8; columns count characters, not the three
         // bytes that each euro sign takes.
         l[14] = "Prices " + repeated("\xE2\x82\xAC", 8);
         l.insert(l.begin() + 16, {"Smiles " + repeated("\xF0\x9F\x98\x80", 3), "CH1.TXT"});
       },
       {},
       {euroAt("book.cfg:15:8"), euroAt("book.cfg:15:9"), euroAt("book.cfg:15:10"),
        euroAt("book.cfg:15:11"), euroAt("book.cfg:15:12"), euroAt("book.cfg:15:13"),
        euroAt("book.cfg:15:14"), euroAt("book.cfg:15:15"),
        noGlyphAt("book.cfg:17:8", "U+1F600 '\xF0\x9F\x98\x80'"),
        noGlyphAt("book.cfg:17:9", "U+1F600 '\xF0\x9F\x98\x80'"),
        moreAt("book.cfg:17:10", "1 more character")}},
      {"QUIT entry in small letters",
       [](std::vector<std::string>& l) {
         l[16] = "Quit";
         // The missing file shows that the entries are still checked when the list has no proper
         // end.
         l.insert(l.begin() + 16, {"Gone", "GONE.TXT"});
       },
       {},
       {"book.cfg:18: GONE.TXT is not found",
        "book.cfg:19: no entry's title holds \"QUIT\" in capitals; the list ends at the first that "
        "does"}},
      {"entry titled quit in small letters with a file",
       [](std::vector<std::string>& l) {
         // An entry with a file is an ordinary one, so the small letters matter only where the
         // file name is empty, as in the row above.
         l.insert(l.begin() + 16, {"Quit game", "CH1.TXT"});
       },
       {},
       {}},
      {"book that ends after a title",
       [](std::vector<std::string>& l) { l.resize(15); },
       {},
       {"book.cfg:15: the book ends before its chapter list lines"}},
      {"list that does not end",
       [](std::vector<std::string>& l) { l.resize(16); },
       {},
       {"book.cfg:15: the chapter list does not end: no entry titled QUIT with an empty "
        "file-name line"}},
      {"more than 101 entries",
       [many](std::vector<std::string>& l) { l = many; },
       {},
       {"book.cfg:215: more than 101 entries; quire ends the list here"}},
      {"entry without a file",
       [](std::vector<std::string>& l) {
         // The title ends in an escape byte. The message shows it as the left arrow, its code page
         // 437 glyph, so a terminal has nothing to act on, and the accented letter stays as it is.
         l.insert(l.begin() + 16, {"Caf\xC3\xA9 \x1b", ""});
       },
       {},
       {"book.cfg:18: entry \"Caf\xC3\xA9 \xE2\x86\x90\" names no file"}},
      {"QUIT entry that names a file",
       [](std::vector<std::string>& l) {
         l.insert(l.begin() + 16, {"QUIT now", "CH1.TXT"});
       },
       {},
       {"book.cfg:17: title holds QUIT but the entry names a file, so it does not end the list"}},
      {"book without resume lines",
       [](std::vector<std::string>& l) { l.resize(18); },
       {},
       {"book.cfg:18: the book ends before its resume lines"}},
      {"book that ends in its colours",
       [](std::vector<std::string>& l) { l.resize(5); },
       {},
       {"book.cfg:5: the book ends before its colour lines"}},
      {"resume word in another case",
       line(19, "true"),
       {},
       {"book.cfg:19: resume line is \"true\"; only \"TRUE\" keeps the reader's place"}},
      {"chapter to resume that is no entry",
       line(20, "5"),
       {},
       {"book.cfg:20: chapter to resume 5 is no entry of the list"}},
      {"line to resume that is no number",
       line(21, "x1"),
       {},
       {"book.cfg:21: line to resume \"x1\" is not a plain number"}},
      {"place not kept is not looked at",
       [](std::vector<std::string>& l) {
         // With the place not kept, the 7 set below goes unmentioned, though the list has no such
         // chapter; with TRUE on this line the 5 of an earlier row is reported.
         l[18] = "FALSE";
         l[19] = "7";
       },
       {},
       {}},
      // Linux editors write LF: a note of --summary only.
      {"LF line ends", unchanged, {{"book.cfg", lf}}, {}},
      {"mixed line ends",
       unchanged,
       {{"book.cfg", mixed}},
       {"book.cfg:5: note: line ends with LF, but line 1 with CR LF"}},
      // Chapters.
      {"missing chapter", line(16, "GONE.TXT"), {}, {"book.cfg:16: GONE.TXT is not found"}},
      {"line over 79",
       unchanged,
       {{"CH1.TXT", crlfLines({"short", std::string(96, 'x')})}},
       {"CH1.TXT:2: line is 96 characters; the viewer shows 79"}},
      // Linux text (UTF-8, or a first line ending in LF) wraps, as far as 8 rows of 79 cells
      // hold once styled; tabs, overstrike and colour are what its programs meant.
      {"UTF-8 line that wraps",
       unchanged,
       {{"CH1.TXT", crlfLines({repeated("\xC3\xA9", 632)})}},
       {}},
      {"UTF-8 line over 8 rows counts characters",
       unchanged,
       {{"CH1.TXT", crlfLines({repeated("\xC3\xA9", 633)})}},
       {"CH1.TXT:1: line is over 632 cells; the viewer shows 632"}},
      {"LF line over 8 rows once its tabs are blanks",
       unchanged,
       {{"CH1.TXT", "short\n" + std::string(80, '\t') + "\n"}},
       {"CH1.TXT:2: line is over 632 cells; the viewer shows 632"}},
      {"LF line whose escapes take no cells",
       unchanged,
       {{"CH1.TXT", "short\n" + repeated("\x1b[1mx\x1b[0m", 600) + "\n"}},
       {}},
      {"LF line of tabs, overstrike and colour",
       unchanged,
       {{"CH1.TXT", "a\tb\n_\bu b\bb \x1b[31mred\x1b[0m \x01\n"}},
       {}},
      {"UTF-8 chapter's bell shows as a glyph",
       unchanged,
       {{"CH1.TXT", "\xC3\xA9 ding\x07\n"}},
       {"CH1.TXT:1: control byte 0x07 at column 7 shows as a glyph"}},
      {"Ctrl-Z before the end",
       unchanged,
       {{"CH1.TXT", "one\r\n\x1atwo\r\n"}},
       {"CH1.TXT:2: Ctrl-Z ends the text here; the 5 bytes after it are never shown"}},
      {"Ctrl-Z at the very end", unchanged, {{"CH1.TXT", "one\r\n\x1a"}}, {}},
      {"tab",
       unchanged,
       {{"CH1.TXT", "a\tb\r\n"}},
       {"CH1.TXT:1: tab at column 2 shows as a glyph, not as blanks"}},
      {"bell",
       unchanged,
       {{"CH1.TXT", "ding\x07\r\n"}},
       {"CH1.TXT:1: control byte 0x07 at column 5 is acted on by the screen, not shown"}},
      {"code page 437 glyph codes", unchanged, {{"CH1.TXT", "\x01 \x03 \x10\r\n"}}, {}},
      {"control code in a UTF-8 chapter",
       unchanged,
       {{"CH1.TXT", "\xC3\xA9 \x01\r\n"}},
       {"CH1.TXT:1: control byte 0x01 at column 3 shows as a glyph"}},
      {"no glyph in a UTF-8 chapter",
       unchanged,
       {{"CH1.TXT", crlfLines({"caf\xC3\xA9", "5 \xE2\x82\xAC and \xF0\x9F\x98\x80"})}},
       {euroAt("CH1.TXT:2:3"),
        "CH1.TXT:2:9: U+1F600 '\xF0\x9F\x98\x80' has no code page 437 glyph; it shows as "
        "\xE2\x96\xA0"}},
      // A byte-order mark makes a chapter UTF-8 whatever follows it. No character that a terminal
      // acts on, or shows as nothing, is printed: a C1 control (which Linux text drops), a
      // bidirectional override, a combining accent; nor a byte that is no UTF-8.
      {"characters named by their code only",
       unchanged,
       {{"CH1.TXT", "\xEF\xBB\xBF" + crlfLines({"a\xC2\x85"
                                                "b \xE2\x80\xAE x\xE9y ab\xE2\x82",
                                                "\xCC\x81"})}},
       {"CH1.TXT:1:2: U+0085 is a control code; it is not shown",
        "CH1.TXT:1:5: U+202E has no code page 437 glyph; it shows as \xE2\x96\xA0",
        "CH1.TXT:1:8: byte 0xE9 is no UTF-8 character; it shows as \xE2\x96\xA0",
        "CH1.TXT:1:13: bytes 0xE2 0x82 are no UTF-8 character; they show as one \xE2\x96\xA0",
        "CH1.TXT:2:1: U+0301 has no code page 437 glyph; it shows as \xE2\x96\xA0"}},
      {"chapter without glyphs past the bound",
       unchanged,
       {{"CH1.TXT", crlfLines({repeated("\xE2\x82\xAC", 4), repeated("\xE2\x82\xAC", 4),
                               "x " + repeated("\xE2\x82\xAC", 4)})}},
       {euroAt("CH1.TXT:1:1"), euroAt("CH1.TXT:1:2"), euroAt("CH1.TXT:1:3"), euroAt("CH1.TXT:1:4"),
        euroAt("CH1.TXT:2:1"), euroAt("CH1.TXT:2:2"), euroAt("CH1.TXT:2:3"), euroAt("CH1.TXT:2:4"),
        euroAt("CH1.TXT:3:3"), euroAt("CH1.TXT:3:4"), moreAt("CH1.TXT:3:5", "2 more characters")}},
      {"chapter whose first character not listed is on a line after",
       unchanged,
       {{"CH1.TXT", crlfLines({repeated("\xE2\x82\xAC", 10), "x \xE2\x82\xAC"})}},
       {euroAt("CH1.TXT:1:1"), euroAt("CH1.TXT:1:2"), euroAt("CH1.TXT:1:3"), euroAt("CH1.TXT:1:4"),
        euroAt("CH1.TXT:1:5"), euroAt("CH1.TXT:1:6"), euroAt("CH1.TXT:1:7"), euroAt("CH1.TXT:1:8"),
        euroAt("CH1.TXT:1:9"), euroAt("CH1.TXT:1:10"), moreAt("CH1.TXT:2:3", "1 more character")}},
      {"Latin-1 chapter",
       unchanged,
       {{"CH1.TXT", crlfLines({"Desserts",
                               "Cr\xE8me br\xFBl\xE9"
                               "e"})}},
       {"CH1.TXT:2:3: warning: looks like Latin-1, not code page 437: \"Cr\xC3\xA8me\" shows as "
        "\"Cr\xCE\xA6me\"; convert it to UTF-8 with iconv -f latin1 -t utf-8 CH1.TXT"}},
      {"Latin-1 book file",
       line(2,
            "Cr\xE8me br\xFBl\xE9"
            "e"),
       {},
       {"book.cfg:2:3: warning: looks like Latin-1, not code page 437: \"Cr\xC3\xA8me\" shows as "
        "\"Cr\xCE\xA6me\"; convert it to UTF-8 with iconv -f latin1 -t utf-8 book.cfg"}},
      {"code page 437 chapter with accents and frames",
       unchanged,
       {{"CH1.TXT", crlfLines({"\xC9\xCD\xCD\xBB",
                               "\xBA Cr\x8Ame br\x96l\x82"
                               "e \xBA",
                               "\xC8\xCD\xCD\xBC"})}},
       {}},
      {"scrambled chapter", unchanged, {{"CH1.TXT", scrambledLines({"hello", "E 1"})}}, {}},
      {"scrambled line that does not decode cleanly",
       unchanged,
       {{"CH1.TXT", "XjjX\r\nab+\r\n"}},
       {"CH1.TXT:2: scrambled line does not decode cleanly: byte 0x2B at column 3"}},
      {"scrambled line decoding to a Ctrl-Z",
       unchanged,
       {{"CH1.TXT", "XjjX\r\n\x14\r\n"}},
       {"CH1.TXT:2: scrambled line decodes to byte 0x1A at column 1, which the scrambled format "
        "cannot carry"}},
      {"name found in another letter case",
       line(16, "ch1.TXT"),
       {},
       {"book.cfg:16: note: ch1.TXT is found as CH1.TXT, in another letter case; quire finds it "
        "so on Linux"}},
      // Programs, batch files and pictures.
      {"program not found",
       line(16, "RUN.EXE"),
       {},
       {"book.cfg:16: RUN.EXE is not found as written, beside the book or on PATH"}},
      {"program not executable",
       line(16, "RUN.EXE"),
       {{"RUN.EXE", "#!/bin/sh\n"}},
       {"book.cfg:16: RUN.EXE is not executable (RUN.EXE)"}},
      // What the reader's machine lacks is a note.
      {"DOS program",
       line(16, "RUN.EXE"),
       {{"+RUN.EXE", "MZ\x90"}},
       {"book.cfg:16: note: RUN.EXE is a DOS program, and dosbox is not found on PATH"}},
      {"DOS program that is not executable",
       line(16, "RUN.COM"),
       {{"RUN.COM", "\xb4\x09"}},
       {"book.cfg:16: note: RUN.COM is a DOS program, and dosbox is not found on PATH"}},
      {"Linux program", line(16, "RUN.EXE"), {{"+RUN.EXE", "#!/bin/sh\n"}}, {}},
      {"batch file without command.com",
       line(16, "GO.BAT"),
       {{"GO.BAT", "echo\r\n"}},
       {"book.cfg:16: note: GO.BAT needs command.com or dosbox, and neither is found to run it"}},
      {"batch file with a DOS command.com",
       line(16, "GO.BAT"),
       {{"GO.BAT", "echo\r\n"}, {"+command.com", "\xe9\x00"}},
       {"book.cfg:16: note: GO.BAT needs command.com or dosbox, and neither is found to run it"}},
      {"batch file with command.com",
       line(16, "GO.BAT"),
       {{"GO.BAT", "echo\r\n"}, {"+command.com", "#!/bin/sh\n"}},
       {}},
      // The interpreter the launcher takes: a native one that may not run is the book's fault.
      {"batch file with a command.com that may not run",
       line(16, "GO.BAT"),
       {{"GO.BAT", "echo\r\n"}, {"command.com", "#!/bin/sh\n"}},
       {"book.cfg:16: GO.BAT cannot start: the book's command.com may not be run"}},
      {"batch file with dosbox",
       line(16, "GO.BAT"),
       {{"GO.BAT", "echo\r\n"}, {"+bin/dosbox", "#!/bin/sh\n"}},
       {}},
      // Only an installed emulator counts: not one that the book brings, nor one of another name.
      {"batch file with dosbox beside the book only",
       line(16, "GO.BAT"),
       {{"GO.BAT", "echo\r\n"}, {"+dosbox", "#!/bin/sh\n"}},
       {"book.cfg:16: note: GO.BAT needs command.com or dosbox, and neither is found to run it"}},
      {"DOS program with DOSBOX on PATH",
       line(16, "RUN.EXE"),
       {{"+RUN.EXE", "MZ\x90"}, {"+bin/DOSBOX", "#!/bin/sh\n"}},
       {"book.cfg:16: note: RUN.EXE is a DOS program, and dosbox is not found on PATH"}},
      {"DOS program with a dosbox that cannot run",
       line(16, "RUN.EXE"),
       {{"+RUN.EXE", "MZ\x90"}, {"bin/dosbox", "#!/bin/sh\n"}},
       {"book.cfg:16: note: RUN.EXE is a DOS program, and dosbox is not found on PATH"}},
      {"missing batch file",
       line(16, "GO.BAT"),
       {{"+command.com", "#!/bin/sh\n"}},
       {"book.cfg:16: GO.BAT is not found"}},
      {"DOS program with dosbox",
       line(16, "RUN.EXE"),
       {{"+RUN.EXE", "MZ\x90"}, {"+bin/dosbox", "#!/bin/sh\n"}},
       {}},
      {"picture quire cannot read",
       line(16, "PIC.PCX"),
       {{"PIC.PCX", "\x0a"}},
       {"book.cfg:16: PIC.PCX cannot be shown: not a picture that quire can read"}},
      {"picture quire draws",
       line(16, "PIC.PCX"),
       {{"PIC.PCX", pcxPattern(PcxForm::Palette8, 32, 20, 1.6)}},
       {}},
      {"picture with its viewer program",
       line(16, "PIC.PCX"),
       {{"PIC.PCX", "\x0a"}, {"+PCX.EXE", "#!/bin/sh\n"}},
       {}},
      {"missing picture", line(16, "PIC.PCX"), {}, {"book.cfg:16: PIC.PCX is not found"}},
      // Chapters that are no files to read; none ends the check.
      {"text chapter that is a link loop",
       line(16, "LOOPA.TXT"),
       {{"@LOOPA.TXT", "LOOPB.TXT"}, {"@LOOPB.TXT", "LOOPA.TXT"}},
       {"book.cfg:16: LOOPA.TXT cannot be read: Too many levels of symbolic links"}},
      {"picture that is a link loop",
       line(16, "LOOPA.PCX"),
       {{"@LOOPA.PCX", "LOOPB.PCX"}, {"@LOOPB.PCX", "LOOPA.PCX"}},
       {"book.cfg:16: LOOPA.PCX cannot be read: Too many levels of symbolic links"}},
      {"picture with its viewer program that is a link loop",
       line(16, "LOOPA.PCX"),
       {{"@LOOPA.PCX", "LOOPA.PCX"}, {"+PCX.EXE", "#!/bin/sh\n"}},
       {"book.cfg:16: LOOPA.PCX cannot be read: Too many levels of symbolic links"}},
      {"program that is a link loop",
       line(16, "LOOPA.EXE"),
       {{"@LOOPA.EXE", "LOOPB.EXE"}, {"@LOOPB.EXE", "LOOPA.EXE"}},
       {"book.cfg:16: LOOPA.EXE cannot be read: Too many levels of symbolic links"}},
      {"batch file that is a link loop",
       line(16, "LOOPA.BAT"),
       {{"@LOOPA.BAT", "LOOPB.BAT"}, {"@LOOPB.BAT", "LOOPA.BAT"}, {"+command.com", "#!/bin/sh\n"}},
       {"book.cfg:16: LOOPA.BAT cannot be read: Too many levels of symbolic links"}},
      {"link to nothing",
       line(16, "GONE.TXT"),
       {{"@GONE.TXT", "NOWHERE.TXT"}},
       {"book.cfg:16: GONE.TXT cannot be read: No such file or directory"}},
      {"FIFO chapter",
       line(16, "PIPE.TXT"),
       {{"|PIPE.TXT", ""}},
       {"book.cfg:16: PIPE.TXT cannot be read: not a regular file"}},
      {"FIFO picture",
       line(16, "PIPE.PCX"),
       {{"|PIPE.PCX", ""}},
       {"book.cfg:16: PIPE.PCX cannot be read: not a regular file"}},
      {"FIFO program",
       line(16, "PIPE.EXE"),
       {{"|PIPE.EXE", ""}},
       {"book.cfg:16: PIPE.EXE cannot be read: not a regular file"}},
      {"FIFO batch file",
       line(16, "PIPE.BAT"),
       {{"|PIPE.BAT", ""}, {"+command.com", "#!/bin/sh\n"}},
       {"book.cfg:16: PIPE.BAT cannot be read: not a regular file"}},
      {"link to a device",
       line(16, "NULL.TXT"),
       {{"@NULL.TXT", "/dev/null"}},
       {"book.cfg:16: NULL.TXT cannot be read: not a regular file"}},
      {"directory named as a chapter",
       line(16, "DIR.TXT"),
       {{"DIR.TXT/", ""}},
       {"book.cfg:16: DIR.TXT cannot be read: Is a directory"}},
      {"directory named as a program",
       line(16, "DIR.EXE"),
       {{"DIR.EXE/", ""}},
       {"book.cfg:16: DIR.EXE cannot be read: Is a directory"}},
  };
}

// Holds nothing: each row makes its folder and its check in the test body, so no row sees the
// files of another.
struct BookChecks : ::testing::TestWithParam<CheckCase> {};

// What quire-check prints for the book, in its order.
std::vector<std::string> printed(const tools::BookCheck& check) {
  // Takes the findings in the order the check holds them and does not sort, so a comparison with
  // the result tests the order too.
  std::vector<std::string> lines;
  for (const tools::Finding& f : check.findings()) lines.push_back(tools::gccLine(f));
  return lines;
}

// Writes the clean book with the row's edit and files, runs the check from inside the folder and
// compares the whole output. The steps depend on their order: the edit comes before the book is
// written, the plain chapter before the row's files that may replace it, and the working folder is
// changed before the check is made with its relative names.
TEST_P(BookChecks, PrintTheLine) {
  const CheckCase& c = GetParam();
  Scenario s;
  std::vector<std::string> lines = cleanBook();
  c.edit(lines);
  s.dir.write("book.cfg", crlfLines(lines));
  // Written for every row, so that a row about the book alone gets no "not found" line for its
  // chapter.
  s.dir.write("CH1.TXT", "Chapter one\r\n");
  for (const auto& [name, text] : c.files) makeEntry(s.dir.path(), name, text);
  // The directory is left empty so that the rows about DOS programs give the same result on a
  // machine that has an emulator registered.
  fs::create_directory(s.dir.path() / "binfmt");  // no emulator registered
  // Stays in scope to the end of the test. The book is then opened as plain "book.cfg", which is
  // why the messages start with that and not with the path of the folder.
  const WorkingFolder inFolder(s.dir.path());
  // Programs are looked for along PATH: here, the book's folder as "." and the fixture's bin.
  tools::BookCheck check("book.cfg", ".:" + (s.dir.path() / "bin").string());
  // A relative name, found from the working folder set above. It has to be set before run(), which
  // does the looking up.
  check.binfmtRegistry = "binfmt";
  // Findings do not make run() fail: it is true for every row here, and false where the book
  // itself cannot be read.
  ASSERT_TRUE(check.run()) << check.error();
  // The lists must be equal, so an extra line, a missing one or a different order fails the row.
  EXPECT_EQ(printed(check), c.printed);
  // Lines are counted from 1, so a zero would mean a finding that was never given its place.
  for (const tools::Finding& f : check.findings()) EXPECT_GE(f.line, 1U) << f.message;
}

// Google Test calls checkCases() when it registers the tests, before a test body runs. The rows
// therefore carry contents as text and leave the making of files to the test.
INSTANTIATE_TEST_SUITE_P(Rows, BookChecks, ::testing::ValuesIn(checkCases()), RowName());

TEST(BookCheck, AChapterWithoutReadPermissionIsSaid) {
  // Permission bits do not stop root from reading, so under root the chapter would open and there
  // would be no finding to look for.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  Scenario s;
  std::vector<std::string> lines = cleanBook();
  s.dir.write("book.cfg", crlfLines(lines));
  ::chmod(s.dir.write("CH1.TXT", "text\r\n").c_str(), 0);
  const WorkingFolder inFolder(s.dir.path());
  tools::BookCheck check("book.cfg", "");
  ASSERT_TRUE(check.run());
  EXPECT_EQ(printed(check),
            std::vector<std::string>{"book.cfg:16: CH1.TXT cannot be read: Permission denied"});
}

// Names from outside (the book's path, its chapters' names and where they are found) in every
// message that carries one: no control code reaches the terminal raw.
struct MessageCase {
  const char* name;
  bool inFolder;        // the book lies in a folder of the hostile name, not in the current one
  std::string chapter;  // the file-name line, after the hostile stem
  // In the book's folder, named as makeEntry takes them; "*" stands for the chapter's name in
  // capitals.
  std::map<std::string, std::string> files;
  std::string said;  // part of the line that must be printed
};

// In the first two rows the hostile name is the folder's and the chapter's is plain; in the others
// it is the start of the chapter's name. The expected parts leave the stem out, because how its
// bytes are shown is not settled here: ".TXT is not found" fits whatever stands before it.
std::vector<MessageCase> messageCases() {
  // Its 96 characters are over the 79 of the viewer, which brings out a message that starts with
  // the chapter's own path.
  const std::string longLine = crlfLines({std::string(96, 'x')});
  return {
      {"book's own line", true, "GONE.TXT", {}, "book.cfg:16: GONE.TXT is not found"},
      {"chapter's line beside the book",
       true,
       "CH1.TXT",
       {{"CH1.TXT", longLine}},
       "CH1.TXT:1: line is 96 characters"},
      {"chapter not found", false, ".TXT", {}, ".TXT is not found"},
      {"chapter in another letter case",
       false,
       ".txt",
       {{"*", "text\r\n"}},
       ".TXT, in another letter case"},
      {"chapter that cannot be read", false, ".TXT", {{"*/", ""}}, "cannot be read"},
      {"chapter's line", false, ".TXT", {{"*", longLine}}, ".TXT:1: line is 96 characters"},
      {"program not found", false, ".EXE", {}, ".EXE is not found as written"},
      {"program not executable", false, ".EXE", {{"*", "#!/bin/sh\n"}}, "is not executable"},
      {"DOS program", false, ".EXE", {{"+*", "MZ\x90"}}, ".EXE is a DOS program"},
      {"program that cannot be read", false, ".EXE", {{"*/", ""}}, "cannot be read"},
      {"batch file without command.com",
       false,
       ".BAT",
       {{"*", "echo\r\n"}},
       ".BAT needs command.com"},
      {"batch file not found", false, ".BAT", {}, ".BAT is not found"},
      {"picture not found", false, ".PCX", {}, ".PCX is not found"},
      {"picture that cannot be read", false, ".PCX", {{"*/", ""}}, "cannot be read"},
      {"picture that cannot be shown", false, ".PCX", {{"*", "\x0a"}}, "cannot be shown"},
  };
}

// Stems of at most 8 bytes, so that a name with its extension fits the file-name line.
struct HostileName {
  const char* name;
  std::string stem;
};
// The first stem is exactly 8 bytes, so with ".TXT" it fills the 12 that quire reads. Some
// literals are in two pieces because a hex escape takes in every hex digit that follows: "\x9b2J"
// in one piece would read the 2 as part of the number.
const HostileName HOSTILE_NAMES[] = {
    {"clipboard write", "\x1b]52;c;\x07"},
    {"C1 byte, DEL and backspace",
     "\x9b"
     "2J\x7f\x08"},
    {"C1 code in UTF-8, tab",
     "\xC2\x9b"
     "2J\t"},
};

// Owns copies of its parts, since the lists it is made from are gone when the tests run.
struct HostileCase {
  std::string name;
  MessageCase message;
  std::string stem;
};

// Pairs every message with every stem, 15 by 3 for 45 tests, so a row added to either list is
// crossed with the whole of the other.
std::vector<HostileCase> hostileCases() {
  std::vector<HostileCase> cases;
  for (const MessageCase& m : messageCases()) {
    for (const HostileName& n : HOSTILE_NAMES) {
      cases.push_back({std::string(m.name) + ", " + n.name, m, n.stem});
    }
  }
  return cases;
}

struct HostileNames : ::testing::TestWithParam<HostileCase> {};

// Builds a book whose folder or chapter has the hostile name, then asks two things of the output:
// that no line holds a raw control code, and that the row's message is among the lines. The second
// is needed because a check that printed nothing would pass the first.
TEST_P(HostileNames, ReachNoMessageRaw) {
  const MessageCase& m = GetParam().message;
  const std::string& stem = GetParam().stem;
  Scenario s;
  // Empty when the name belongs to the chapter. Joining an empty name to a path stays in the same
  // folder, so the lines below serve both kinds of row.
  const std::string folder = m.inFolder ? stem : std::string();
  if (m.inFolder) fs::create_directory(s.dir.path() / folder);
  const fs::path bookFolder = s.dir.path() / folder;
  std::vector<std::string> lines = cleanBook();
  lines[15] = (m.inFolder ? "" : stem) + m.chapter;
  s.dir.write((folder.empty() ? "" : folder + "/") + "book.cfg", crlfLines(lines));
  std::string capitals = stem + m.chapter;
  // Changes a to z by hand, so control codes and bytes from 0x80 up pass through whatever the
  // locale. The "c" in the first stem does change, so that file is in another letter case than the
  // name in the book.
  for (char& c : capitals) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  for (const auto& [file, contents] : m.files) {
    std::string name = file;
    if (const std::size_t star = name.find('*'); star != std::string::npos) {
      name.replace(star, 1, capitals);
    }
    makeEntry(bookFolder, name, contents);
  }
  fs::create_directory(s.dir.path() / "binfmt");
  const WorkingFolder inFolder(s.dir.path());
  tools::BookCheck check((folder.empty() ? "" : folder + "/") + "book.cfg", ".");
  check.binfmtRegistry = "binfmt";
  ASSERT_TRUE(check.run()) << check.error();
  const std::vector<std::string> lines_ = printed(check);
  bool said = false;
  // Looks at all the lines, not just the one expected, since a row may print more than one that
  // carries the name.
  for (const std::string& l : lines_) {
    // PrintToString escapes control characters, so a failing line does not reach the terminal raw
    // through the test's own report.
    EXPECT_EQ(rawControlAt(l), std::nullopt) << ::testing::PrintToString(l);
    said = said || l.find(m.said) != std::string::npos;
  }
  EXPECT_TRUE(said) << ::testing::PrintToString(lines_);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileNames, ::testing::ValuesIn(hostileCases()), RowName());

// No book is written under these names, so run() fails and the name comes out in error() instead
// of in a finding, a separate way to the terminal.
TEST(BookCheck, AHostileBookNameReachesNoErrorRaw) {
  for (const HostileName& n : HOSTILE_NAMES) {
    SCOPED_TRACE(n.name);
    Scenario s;
    const WorkingFolder inFolder(s.dir.path());
    tools::BookCheck check(n.stem + ".cfg", "");
    ASSERT_FALSE(check.run());
    // Checks the end of the name and the reason only, as the stem before it may be shown in
    // another form.
    EXPECT_NE(check.error().find(".cfg: No such file or directory"), std::string::npos);
    EXPECT_EQ(rawControlAt(check.error()), std::nullopt) << ::testing::PrintToString(check.error());
  }
}

// Gives the check a small registry of its own and an empty search path. With no dosbox to be
// found, a registered emulator is the one thing that can keep the note about a DOS program away.
TEST(BookCheck, ADosProgramRunsWhereAnEmulatorIsRegistered) {
  struct Case {
    const char* name;
    const char* program;
    std::string contents;
    std::string entry;  // the registry's entry; empty: none
    bool runs;
  };
  // In hex 4d5a is "MZ", the first two bytes of RUN.EXE. RUN.COM has no such mark and is matched
  // by its extension, in capitals though the entry says "com". The last two rows fail on one point
  // each: an entry that is switched off, and one for exe files.
  const Case cases[] = {
      {"by extension", "RUN.COM", "\xb4\x09", "enabled\ninterpreter /x\nflags: \nextension com\n",
       true},
      {"by the MZ magic", "RUN.EXE", "MZ\x90", "enabled\ninterpreter /x\noffset 0\nmagic 4d5a\n",
       true},
      {"entry disabled", "RUN.EXE", "MZ\x90", "disabled\ninterpreter /x\nmagic 4d5a\n", false},
      {"entry for another extension", "RUN.COM", "\xb4\x09", "enabled\nextension exe\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    std::vector<std::string> lines = cleanBook();
    lines[15] = c.program;
    s.dir.write("book.cfg", crlfLines(lines));
    ::chmod(s.dir.write(c.program, c.contents).c_str(), 0755);
    fs::create_directory(s.dir.path() / "binfmt");
    // The registry as a whole is on in every row, so in the disabled row it is the entry's own
    // first line that decides.
    s.dir.write("binfmt/status", "enabled\n");
    s.dir.write("binfmt/dos", c.entry);
    const WorkingFolder inFolder(s.dir.path());
    tools::BookCheck check("book.cfg", "");
    check.binfmtRegistry = "binfmt";
    ASSERT_TRUE(check.run());
    // An emulator that is found leaves nothing to report, so an empty list stands for a program
    // that can run. CH1.TXT is not written here, but the book no longer names it.
    EXPECT_EQ(check.findings().empty(), c.runs) << ::testing::PrintToString(printed(check));
  }
}

// Runs from the folder above the book's, where there is no CH1.TXT, so looking in the working
// folder would give "not found". The message names the chapter by its path from the working
// folder.
TEST(BookCheck, ChaptersAreFoundBesideTheBook) {
  Scenario s;
  fs::create_directory(s.dir.path() / "book");
  s.dir.write("book/book.cfg", crlfLines(cleanBook()));
  s.dir.write("book/CH1.TXT", crlfLines({std::string(80, 'x')}));
  const WorkingFolder inFolder(s.dir.path());
  tools::BookCheck check("book/book.cfg", "");
  ASSERT_TRUE(check.run());
  EXPECT_EQ(printed(check),
            std::vector<std::string>{"book/CH1.TXT:1: line is 80 characters; the viewer shows 79"});
}

// Both books fail in run() and not in the constructor, and error() then gives the path and the
// system's reason. The second is a directory, which exists but cannot be read as a file.
TEST(BookCheck, ABookThatCannotBeReadIsNoBook) {
  Scenario s;
  const WorkingFolder inFolder(s.dir.path());
  tools::BookCheck missing("nothing.cfg", "");
  EXPECT_FALSE(missing.run());
  EXPECT_EQ(missing.error(), "cannot read nothing.cfg: No such file or directory");
  tools::BookCheck folder(".", "");
  EXPECT_FALSE(folder.run());
  EXPECT_EQ(folder.error(), "cannot read .: Is a directory");
}

TEST(BookCheck, SummaryCountsWhatTheReaderWouldSee) {
  Scenario s;
  std::vector<std::string> lines = cleanBook();
  // Goes in before QUIT, so the book has four entries. RUN.EXE and PIC.PCX are not written: the
  // summary counts entries by kind even where the file is missing.
  lines.insert(lines.begin() + 16, {"Two", "CH2.TXT", "Run", "RUN.EXE", "Picture", "PIC.PCX"});
  s.dir.write("book.cfg", crlfLines(lines));
  s.dir.write("CH1.TXT", crlfLines({"one two", "", "three"}));
  s.dir.write("CH2.TXT", crlfLines({"  four  "}));
  const WorkingFolder inFolder(s.dir.path());
  tools::BookCheck check("book.cfg", "");
  ASSERT_TRUE(check.run());
  // The first chapter has 3 lines, the empty one included, and the second has 1, which makes 4.
  // The words are one, two, three and four; the blanks around "four" add none. The program and the
  // picture add no lines and are not searched.
  EXPECT_EQ(check.summaryLines(),
            (std::vector<std::string>{"chapters: 4 (2 text, 1 program or batch file, 1 picture)",
                                      "lines: 4", "words: 4", "searched: 2 chapters, 4 lines"}));
}

TEST(BookCheck, TheDemoBookIsClean) {
  // Its DOS program needs the emulator: without it a note, and the book still clean.
  const char* found = std::getenv("PATH");
  // getenv gives a null pointer when PATH is not set, and a std::string must not be made from one.
  const std::string path = found != nullptr ? found : "";
  const std::string demo = (fs::path(QUIRE_SOURCE_DIR) / "examples" / "demo" / "book.cfg").string();
  const std::vector<std::string> note = {
      demo + ":48: note: HELLO.COM is a DOS program, and dosbox is not found on PATH"};
  tools::BookCheck check(demo, path);
  ASSERT_TRUE(check.run()) << check.error();
  EXPECT_TRUE(check.clean());
  // What is expected follows the machine: with dosbox installed nothing is printed, without it the
  // one note. The search uses the same path that the check was given, so the two cannot disagree
  // about where to look.
  EXPECT_EQ(printed(check),
            programs::findInstalled("dosbox", path).empty() ? note : std::vector<std::string>{});
  // An empty path hides an installed dosbox, so the note is tested on machines that have it too.
  tools::BookCheck without(demo, "");
  ASSERT_TRUE(without.run()) << without.error();
  EXPECT_TRUE(without.clean());
  EXPECT_EQ(printed(without), note);
}

// The counterpart of the table's row on LF line ends, which leaves formNotes alone and prints
// nothing. The book stays clean, since a note does not count against it. The chapter ends its line
// with LF as well, but only the book gets the note.
TEST(BookCheck, LfLineEndsAreANoteOfTheSummary) {
  Scenario s;
  std::string lf;
  for (const std::string& l : cleanBook()) lf += l + "\n";
  s.dir.write("book.cfg", lf);
  s.dir.write("CH1.TXT", "Chapter one\n");
  const WorkingFolder inFolder(s.dir.path());
  tools::BookCheck check("book.cfg", "");
  // Has to be set before run(), which gathers the findings.
  check.formNotes = true;
  ASSERT_TRUE(check.run());
  EXPECT_TRUE(check.clean());
  EXPECT_EQ(printed(check),
            std::vector<std::string>{"book.cfg:1: note: lines end with LF; quire reads them, but "
                                     "writes the book back with CR LF"});
}

// Found book line by book line, then chapter by chapter in the list's order, and printed by file,
// line and column.
TEST(BookCheck, FindingsComeByFileLineAndColumn) {
  Scenario s;
  std::vector<std::string> lines = cleanBook();
  lines[2] = "40";
  lines[14] = std::string(40, 't');
  // The list names CH2.TXT first and CH1.TXT second, the reverse of the order expected in the
  // output, so printing them as found would fail.
  lines[15] = "CH2.TXT";
  lines.insert(lines.begin() + 16, {"Two", "CH1.TXT"});
  s.dir.write("book.cfg", crlfLines(lines));
  // Plain text with CR LF ends, so the limit is 79 and 80 characters are too many. The next file
  // holds euro signs in UTF-8 and wraps, so there it takes more than 632 cells, here 700, to be
  // reported.
  s.dir.write("CH1.TXT", crlfLines({std::string(80, 'x'), "tab\there"}));
  s.dir.write("CH2.TXT", crlfLines({"\xE2\x82\xAC and \xE2\x82\xAC", std::string(700, 'y')}));
  const WorkingFolder inFolder(s.dir.path());
  tools::BookCheck check("book.cfg", "");
  ASSERT_TRUE(check.run());
  const std::string noGlyph =
      "U+20AC '\xE2\x82\xAC' has no code page 437 glyph; it shows as \xE2\x96\xA0";
  // The names sort by byte value, where capitals come before small letters; that puts book.cfg
  // last although it was checked first. In the first line of CH2.TXT the second euro sign is the
  // 7th character, after a sign, a blank, three letters and a blank.
  EXPECT_EQ(printed(check), (std::vector<std::string>{
                                "CH1.TXT:1: line is 80 characters; the viewer shows 79",
                                "CH1.TXT:2: tab at column 4 shows as a glyph, not as blanks",
                                "CH2.TXT:1:1: " + noGlyph,
                                "CH2.TXT:1:7: " + noGlyph,
                                "CH2.TXT:2: line is over 632 cells; the viewer shows 632",
                                "book.cfg:3: colour 40 is outside 0-31; the screen shows 8",
                                "book.cfg:15: title is 40 characters; the menu shows 35",
                            }));
}

}  // namespace
}  // namespace quire::testing
