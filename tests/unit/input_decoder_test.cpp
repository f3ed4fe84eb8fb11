// Terminal bytes into PC key codes and mouse reports.
#include "platform/input_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quire::platform {
namespace {

constexpr unsigned DELAY = InputDecoder::DEFAULT_ESC_DELAY_MS;

// One read of the terminal: its bytes and when they arrived.
struct Feed {
  // A view, not a copy: the text has to outlive the decoding, and a zero byte inside a literal
  // needs an explicit length.
  std::string_view bytes;
  std::uint64_t atMs = 0;
};

// The span points into the given text, so it is good only as long as that text.
std::span<const std::uint8_t> asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Empties the queue. An extended key shows up as two entries, 0 and then its code, so cursor up
// reads as 0, 72.
std::vector<int> drain(InputDecoder& decoder) {
  std::vector<int> keys;
  while (decoder.hasKey()) keys.push_back(decoder.popKey());
  return keys;
}

// Runs one case on a fresh decoder, so nothing held back leaks into the next. Without tickAt there
// is no closing tick, and the result holds only what the feeds settled by themselves.
std::vector<int> decode(const std::vector<Feed>& feeds, std::optional<std::uint64_t> tickAt,
                        bool utf8 = true) {
  MouseModel mouse;
  InputDecoder decoder(mouse, utf8);
  for (const Feed& f : feeds) decoder.feed(asBytes(f.bytes), f.atMs);
  if (tickAt) decoder.tick(*tickAt);
  return drain(decoder);
}

// A row may give a fourth value, tickAt, to end earlier or, with nullopt, without a tick.
struct KeyCase {
  const char* name;
  std::vector<Feed> feeds;
  std::vector<int> expect;
  // Most cases end long after the Esc delay, so nothing stays held back.
  std::optional<std::uint64_t> tickAt = 1000;
};

// Uses EXPECT, so a failing row is named and the rest still run.
void check(const std::vector<KeyCase>& cases) {
  for (const KeyCase& c : cases) {
    EXPECT_EQ(decode(c.feeds, c.tickAt), c.expect) << c.name;
  }
}

// Ctrl-@ arrives as byte 0, which alone would read as the first half of an extended key; it
// therefore comes out as the pair 0, 3. Its row gives the length 2 because a plain literal would
// end at the zero.
TEST(InputDecoder, PlainBytes) {
  check({
      {"printable", {{"aZ ~"}}, {'a', 'Z', ' ', '~'}},
      {"both backspaces", {{"\x7f\b"}}, {8, 8}},
      {"enter and line feed", {{"\r\n"}}, {13, 10}},
      {"control keys pass as themselves", {{"\x03\x11\x13\x1a\t\x01"}}, {3, 17, 19, 26, 9, 1}},
      {"ctrl-@ is extended, not a lone 0", {{std::string_view("\0x", 2)}}, {0, 3, 'x'}},
  });
}

// Terminals differ in what they send for one key, so the ESC [ and ESC O forms and the numbered
// ones have to give the same code.
TEST(InputDecoder, CursorAndEditingKeys) {
  check({
      {"arrows, normal mode", {{"\033[A\033[B\033[C\033[D"}}, {0, 72, 0, 80, 0, 77, 0, 75}},
      {"arrows, application mode", {{"\033OA\033OB\033OC\033OD"}}, {0, 72, 0, 80, 0, 77, 0, 75}},
      {"home forms", {{"\033[H\033OH\033[1~\033[7~"}}, {0, 71, 0, 71, 0, 71, 0, 71}},
      {"end forms", {{"\033[F\033OF\033[4~\033[8~"}}, {0, 79, 0, 79, 0, 79, 0, 79}},
      {"ins del pgup pgdn", {{"\033[2~\033[3~\033[5~\033[6~"}}, {0, 82, 0, 83, 0, 73, 0, 81}},
      {"shift-tab", {{"\033[Z"}}, {0, 15}},
      {"keypad enter", {{"\033OM"}}, {13}},
      {"keypad digits in application mode", {{"\033Ow\033Ok"}}, {'7', '+'}},
  });
}

// The tilde numbers have gaps: 15 is F5 but 17 is F6, and 21 is F10 but 23 is F11. The key codes
// jump too, from 68 for F10 to 133 for F11.
TEST(InputDecoder, FunctionKeys) {
  check({
      {"F1-F4 SS3", {{"\033OP\033OQ\033OR\033OS"}}, {0, 59, 0, 60, 0, 61, 0, 62}},
      {"F1-F5 rxvt",
       {{"\033[11~\033[12~\033[13~\033[14~\033[15~"}},
       {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
      {"F1-F5 linux console",
       {{"\033[[A\033[[B\033[[C\033[[D\033[[E"}},
       {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
      {"F6-F12",
       {{"\033[17~\033[18~\033[19~\033[20~\033[21~\033[23~\033[24~"}},
       {0, 64, 0, 65, 0, 66, 0, 67, 0, 68, 0, 133, 0, 134}},
  });
}

// The modifier number is 1 plus a bit sum of shift 1, alt 2 and ctrl 4, so 5 means ctrl and 8
// means all three. With alt winning, F5 and modifier 8 give 108, four past alt F1 at 104.
TEST(InputDecoder, ModifiedKeys) {
  check({
      {"ctrl-cursor keys",
       {{"\033[1;5D\033[1;5C\033[1;5A\033[1;5B\033[1;5H\033[1;5F\033[5;5~\033[6;5~"}},
       {0, 115, 0, 116, 0, 141, 0, 145, 0, 119, 0, 117, 0, 132, 0, 118}},
      {"shift F1 and F10", {{"\033[1;2P\033[21;2~"}}, {0, 84, 0, 93}},
      {"ctrl F1 and F10", {{"\033[1;5P\033[21;5~"}}, {0, 94, 0, 103}},
      {"alt F1 and F10", {{"\033[1;3P\033[21;3~"}}, {0, 104, 0, 113}},
      {"alt wins over ctrl and shift", {{"\033[15;8~"}}, {0, 108}},
      {"no PC code: the plain key",
       {{"\033[1;3D\033[1;2A\033[24;5~\033[2;5~"}},
       {0, 75, 0, 72, 0, 134, 0, 82}},
      {"rxvt shift F3 and F10",
       {{"\033[25~\033[26~\033[28~\033[34~"}},
       {0, 86, 0, 87, 0, 88, 0, 93}},
      {"rxvt ctrl arrows", {{"\033Oa\033Ob\033Oc\033Od"}}, {0, 141, 0, 145, 0, 116, 0, 115}},
      {"rxvt ctrl and shift finals",
       {{"\033[5^\033[7^\033[2$\033[11@"}},
       {0, 132, 0, 119, 0, 82, 0, 94}},
      {"old xterm SS3 modifier", {{"\033O5P"}}, {0, 94}},
  });
}

// Letter codes follow the keyboard rows, not the alphabet: q to p are 16 to 25, a to l are 30 to
// 38, z to m are 44 to 50. In the digits row an octal escape takes three digits at most, so \0331
// is Esc and then the character 1.
TEST(InputDecoder, AltKeys) {
  check({
      {"row ends",
       {{"\033q\033p\033a\033l\033z\033m"}},
       {0, 16, 0, 25, 0, 30, 0, 38, 0, 44, 0, 50}},
      {"either case", {{"\033Q\033X"}}, {0, 16, 0, 45}},
      {"digits", {{"\0331\0339\0330"}}, {0, 120, 0, 128, 0, 129}},
      {"other characters: Esc then the character", {{"\033.\033 "}}, {27, '.', 27, ' '}},
      {"Esc then a control key", {{"\033\r"}}, {27, 13}},
      {"Esc then backspace", {{"\033\x7f"}}, {27, 8}},
  });
}

// A sequence may be cut at any byte between reads, so the decoder keeps its state from feed to
// feed. The times lie a few milliseconds apart to stay within the delay.
TEST(InputDecoder, SplitFeeds) {
  check({
      {"byte by byte", {{"\033", 0}, {"[", 1}, {"1", 2}, {";", 3}, {"5", 4}, {"D", 5}}, {0, 115}},
      {"linux F-key split", {{"\033[", 0}, {"[", 1}, {"E", 2}}, {0, 63}},
      {"two keys across feeds", {{"x\033[", 0}, {"Ay", 3}}, {'x', 0, 72, 'y'}},
      {"utf-8 split", {{"\xc3", 0}, {"\xa9", 1}}, {130}},
      {"mouse report split", {{"\033[<0;1", 0}, {"0;5M", 2}, {"z", 3}}, {'z'}},
  });
}

// Pins the limit to the millisecond: at DELAY - 1 a letter still joins the Esc as Alt, at DELAY it
// stands alone. ESC O may begin a longer sequence and has to wait, whereas ESC o cannot and is
// Alt-O without any tick. Once parameters have come, as in ESC [ 1 ; 5, an unfinished sequence is
// dropped whole rather than given out as characters.
TEST(InputDecoder, EscAgainstAlt) {
  check({
      {"lone Esc held back", {{"\033", 0}}, {}, DELAY - 1},
      {"lone Esc settles at the delay", {{"\033", 0}}, {27}, DELAY},
      {"letter within the delay is Alt", {{"\033", 0}, {"a", DELAY - 1}}, {0, 30}},
      {"letter after the delay is Esc then the letter", {{"\033", 0}, {"a", DELAY}}, {27, 'a'}},
      {"later feed settles first", {{"\033", 0}, {"[A", DELAY + 5}}, {27, '[', 'A'}},
      {"Esc Esc", {{"\033\033", 0}}, {27, 27}},
      {"Esc Esc then a sequence", {{"\033\033[A", 0}}, {27, 0, 72}},
      {"second Esc waits its own delay", {{"\033\033", 0}}, {27}, DELAY - 1},
      {"held ESC [ settles as Esc then [", {{"\033[", 0}}, {27, '['}},
      {"held ESC O settles as Alt-O", {{"\033O", 0}}, {0, 24}},
      {"lowercase o is Alt-O at once", {{"\033o", 0}}, {0, 24}, std::nullopt},
      {"unfinished sequence dropped", {{"\033[1;5", 0}, {"x", DELAY}}, {'x'}},
  });
}

// The trailing x shows that the decoder swallows exactly the unknown sequence and takes up plain
// input right after it.
TEST(InputDecoder, UnknownAndMalformedDropped) {
  // Kept in a named string because the feed holds only a view of it. The part beyond the buffer
  // has to be swallowed up to the ~ as well, or stray 1s would come out as keys.
  const std::string longSequence = "\033[" + std::string(100, '1') + "~x";
  check({
      {"unknown tilde number", {{"\033[99~x"}}, {'x'}},
      {"cursor position report", {{"\033[12;40Rx"}}, {'x'}},
      {"device attributes reply", {{"\033[?1;2cx"}}, {'x'}},
      {"focus in and out", {{"\033[I\033[Ox"}}, {'x'}},
      {"paste brackets", {{"\033[200~ab\033[201~"}}, {'a', 'b'}},
      {"unknown SS3 and linux finals", {{"\033Oz\033[[Zx"}}, {'x'}},
      {"intermediate byte", {{"\033[1 qx"}}, {'x'}},
      {"longer than the buffer", {{longSequence}}, {'x'}},
      {"sequence cut by a new one", {{"\033[1\033[B"}}, {0, 80}},
  });
}

// Characters become their code page 437 bytes, such as 130 for e acute. The overlong forms both
// spell a slash in too many bytes and must not yield one. A broken lead byte must not take the
// following z with it.
TEST(InputDecoder, Utf8) {
  check({
      {"e acute", {{"\xc3\xa9"}}, {130}},
      {"box drawing", {{"\xe2\x95\x94"}}, {201}},
      {"no code page character dropped", {{"\xe2\x82\xacz"}}, {'z'}},
      {"four-byte character dropped", {{"\xf0\x9f\x98\x80z"}}, {'z'}},
      {"stray continuation", {{"\xa9z"}}, {'z'}},
      {"lead without continuation", {{"\xc3z"}}, {'z'}},
      {"overlong", {{"\xc0\xaf\xe0\x80\xafz"}}, {'z'}},
      {"unfinished at the delay", {{"\xe2\x95", 0}}, {}},
  });
  EXPECT_EQ(decode({{"\xe9\x82"}}, std::nullopt, false), (std::vector<int>{0xE9, 0x82}))
      << "without UTF-8 high bytes pass as themselves";
}

TEST(InputDecoder, HeldBackTime) {
  MouseModel mouse;
  InputDecoder decoder(mouse);
  // -1 means nothing is held back, so there is no time to wait for; 0 means the delay has already
  // run out.
  EXPECT_EQ(decoder.msUntilSettled(100), -1);
  decoder.feed(asBytes("\033"), 100);
  // Esc came at 100 and the question at 110, so ten milliseconds of the delay are used up.
  EXPECT_EQ(decoder.msUntilSettled(110), static_cast<int>(DELAY) - 10);
  EXPECT_EQ(decoder.msUntilSettled(100 + DELAY + 50), 0);
  decoder.tick(UINT64_MAX);  // settling at once must not overflow
  EXPECT_EQ(drain(decoder), (std::vector<int>{27}));
  EXPECT_EQ(decoder.msUntilSettled(200), -1);

  // An empty feed at a later time settles too.
  decoder.feed(asBytes("\033"), 300);
  decoder.feed({}, 300 + DELAY);
  EXPECT_EQ(drain(decoder), (std::vector<int>{27}));
}

TEST(InputDecoder, FullQueueDropsWholeKeys) {
  MouseModel mouse;
  InputDecoder decoder(mouse);
  // Start the ring part-way so filling it wraps around.
  decoder.feed(asBytes("xyz"), 0);
  // Moves the start of the ring on by three, so the fill below runs past its end.
  drain(decoder);
  const std::string fill(InputDecoder::KEY_QUEUE_SIZE - 1, 'a');
  decoder.feed(asBytes(fill), 0);
  // One slot left: an extended key does not fit, half of it must not go in.
  decoder.feed(asBytes("\033[A"), 0);
  decoder.feed(asBytes("bc"), 0);
  std::vector<int> expect(fill.begin(), fill.end());
  // The b takes the last slot and the c is dropped. Had the 0 of the cursor key gone in alone, the
  // b would have been read as its second half.
  expect.push_back('b');
  EXPECT_EQ(drain(decoder), expect);

  decoder.feed(asBytes("d"), 0);
  EXPECT_EQ(drain(decoder), (std::vector<int>{'d'}));
}

struct MouseCase {
  const char* name;
  std::string_view bytes;
  MouseStatus expect;
};

// The pointer starts at (320, 100) and moves by 8 for each cell from the reference: column 12, row
// 9 gives 320 + 16 and 100 - 8. X10 bytes carry an offset of 32, so \x2c is column 12. A wheel
// step moves the pointer by 24 rows, so up, up, down ends at 76. In the right button row the press
// still shows after its release, so a click between two reads is not lost.
TEST(InputDecoder, MouseReports) {
  // Each starts with a motion report at cell (10, 10) to fix the reference.
  const MouseCase cases[] = {
      {"SGR motion", "\033[<35;12;9M", {336, 92, false, false}},
      {"SGR motion with a button held", "\033[<32;11;10M", {328, 100, false, false}},
      {"SGR left press", "\033[<0;10;10M", {320, 100, true, false}},
      {"SGR right press and release", "\033[<2;9;10M\033[<2;9;10m", {312, 100, false, true}},
      {"SGR middle ignored", "\033[<1;10;10M", {320, 100, false, false}},
      {"modifier bits ignored", "\033[<20;10;10M", {320, 100, true, false}},
      {"wheel up and down",
       "\033[<64;10;10M\033[<64;10;10M\033[<65;10;10M",
       {320, 76, false, false}},
      {"X10 motion", "\033[M\x43\x2c\x2b", {336, 108, false, false}},
      {"X10 press", "\033[M\x20\x2a\x2a", {320, 100, true, false}},
      {"X10 wheel down", "\033[M\x61\x2a\x2a", {320, 124, false, false}},
  };
  for (const MouseCase& c : cases) {
    MouseModel mouse;
    InputDecoder decoder(mouse);
    decoder.feed(asBytes("\033[<35;10;10M"), 0);
    decoder.feed(asBytes(c.bytes), 0);
    decoder.tick(1000);
    // No byte of a report may leak out as a key.
    EXPECT_FALSE(decoder.hasKey()) << c.name;
    const MouseStatus s = mouse.read();
    EXPECT_EQ(s.x, c.expect.x) << c.name;
    EXPECT_EQ(s.y, c.expect.y) << c.name;
    EXPECT_EQ(s.left, c.expect.left) << c.name;
    EXPECT_EQ(s.right, c.expect.right) << c.name;
  }
}

TEST(InputDecoder, X10ReleaseLiftsEitherButton) {
  MouseModel mouse;
  InputDecoder decoder(mouse);
  decoder.feed(asBytes("\033[M\x20\x2a\x2a\033[M\x22\x2a\x2a"), 0);
  // Reading takes note of the press first; one not yet read would outlast its release, as the
  // right button row above shows.
  EXPECT_TRUE(mouse.read().left);
  // An X10 release carries button code 3, \x23 less 32, which names no button, so both have to go
  // up.
  decoder.feed(asBytes("\033[M\x23\x2a\x2a"), 0);
  const MouseStatus s = mouse.read();
  EXPECT_FALSE(s.left);
  EXPECT_FALSE(s.right);
}

}  // namespace
}  // namespace quire::platform
