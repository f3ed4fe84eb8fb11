// Terminal bytes into PC key codes and mouse reports.
#include "terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_codes.h"

namespace quire::terminal {
namespace {

// Times are written relative to this, so the cases still hold if the delay changes.
constexpr unsigned DELAY = terminal::InputDecoder::DEFAULT_ESC_DELAY_MS;

// One read of the terminal: its bytes and when they arrived.
struct Feed {
  // Only a view: the text must outlive the feed. Strings built at run time are therefore kept in
  // named variables by the tests.
  std::string_view bytes;
  // Left at 0, all the bytes arrive at the same moment.
  std::uint64_t atMs = 0;
};

// Reinterprets the characters without copying, so the span is good only as long as the text.
std::span<const std::uint8_t> asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The keys as the PC's bytes: an extended key is 0 and its scan code.
std::vector<int> drain(terminal::InputDecoder& decoder) {
  // Empties the queue. Up comes out as {0, SCAN_UP} and a plain letter as one number, so one flat
  // list can show keys of both kinds in order.
  std::vector<int> keys;
  while (decoder.hasKey()) {
    const Key key = decoder.popKey();
    if (key.extended) keys.push_back(0);
    keys.push_back(key.code);
  }
  return keys;
}

// Runs all the feeds through a fresh decoder, then lets time pass once. Without tickAt the result
// is what the feeds settled by themselves. The mouse model is declared first because the decoder
// works on it and must not outlive it.
std::vector<int> decode(const std::vector<Feed>& feeds, std::optional<std::uint64_t> tickAt,
                        bool utf8 = true) {
  terminal::MouseModel mouse;
  terminal::InputDecoder decoder(mouse, utf8);
  for (const Feed& f : feeds) decoder.feed(asBytes(f.bytes), f.atMs);
  if (tickAt) decoder.tick(*tickAt);
  return drain(decoder);
}

struct KeyCase {
  const char* name;
  std::vector<Feed> feeds;
  std::vector<int> expect;
  // Most cases end long after the Esc delay, so nothing stays held back.
  std::optional<std::uint64_t> tickAt = 1000;
};

// Carries on after a failure, so one run names all the cases that are wrong.
void check(const std::vector<KeyCase>& cases) {
  for (const KeyCase& c : cases) {
    EXPECT_EQ(decode(c.feeds, c.tickAt), c.expect) << c.name;
  }
}

// Bytes 0x7f and 0x08 both mean backspace, while carriage return and line feed stay apart. Ctrl-@
// needs its scan code because a bare 0 would read as the start of an extended key. Its test text
// has an explicit length, since a literal would otherwise end at the zero byte.
TEST(InputDecoder, PlainBytes) {
  check({
      {"printable", {{"aZ ~"}}, {'a', 'Z', ' ', '~'}},
      {"both backspaces",
       {{"\x7f\b"}},
       {terminal::keys::KEY_BACKSPACE.code, terminal::keys::KEY_BACKSPACE.code}},
      {"enter and line feed", {{"\r\n"}}, {terminal::keys::KEY_ENTER.code, 10}},
      {"control keys pass as themselves", {{"\x03\x11\x13\x1a\t\x01"}}, {3, 17, 19, 26, 9, 1}},
      {"ctrl-@ is extended, not a lone 0",
       {{std::string_view("\0x", 2)}},
       {0, terminal::keys::SCAN_CTRL_AT, 'x'}},
  });
}

// Terminals disagree on these keys, so each known form must end in the same PC key: Home is also
// 1~ and 7~, End also 4~ and 8~.
TEST(InputDecoder, CursorAndEditingKeys) {
  check({
      {"arrows, normal mode",
       {{"\033[A\033[B\033[C\033[D"}},
       {0, terminal::keys::SCAN_UP, 0, terminal::keys::SCAN_DOWN, 0, terminal::keys::SCAN_RIGHT, 0,
        terminal::keys::SCAN_LEFT}},
      {"arrows, application mode",
       {{"\033OA\033OB\033OC\033OD"}},
       {0, terminal::keys::SCAN_UP, 0, terminal::keys::SCAN_DOWN, 0, terminal::keys::SCAN_RIGHT, 0,
        terminal::keys::SCAN_LEFT}},
      {"home forms",
       {{"\033[H\033OH\033[1~\033[7~"}},
       {0, terminal::keys::SCAN_HOME, 0, terminal::keys::SCAN_HOME, 0, terminal::keys::SCAN_HOME, 0,
        terminal::keys::SCAN_HOME}},
      {"end forms",
       {{"\033[F\033OF\033[4~\033[8~"}},
       {0, terminal::keys::SCAN_END, 0, terminal::keys::SCAN_END, 0, terminal::keys::SCAN_END, 0,
        terminal::keys::SCAN_END}},
      {"ins del pgup pgdn",
       {{"\033[2~\033[3~\033[5~\033[6~"}},
       {0, terminal::keys::SCAN_INS, 0, terminal::keys::SCAN_DEL, 0, terminal::keys::SCAN_PGUP, 0,
        terminal::keys::SCAN_PGDN}},
      {"shift-tab", {{"\033[Z"}}, {0, terminal::keys::SCAN_BACKTAB}},
      {"keypad enter", {{"\033OM"}}, {terminal::keys::KEY_ENTER.code}},
      {"keypad digits in application mode", {{"\033Ow\033Ok"}}, {'7', '+'}},
  });
}

// The numbers before the tilde have gaps: F5 is 15 but F6 is 17, and F10 is 21 but F11 is 23. A
// plain offset from F1 would give wrong keys past F5.
TEST(InputDecoder, FunctionKeys) {
  check({
      {"F1-F4 SS3",
       {{"\033OP\033OQ\033OR\033OS"}},
       {0, terminal::keys::SCAN_F1, 0, terminal::keys::SCAN_F2, 0, terminal::keys::SCAN_F3, 0,
        terminal::keys::SCAN_F4}},
      {"F1-F5 rxvt",
       {{"\033[11~\033[12~\033[13~\033[14~\033[15~"}},
       {0, terminal::keys::SCAN_F1, 0, terminal::keys::SCAN_F2, 0, terminal::keys::SCAN_F3, 0,
        terminal::keys::SCAN_F4, 0, terminal::keys::SCAN_F5}},
      {"F1-F5 linux console",
       {{"\033[[A\033[[B\033[[C\033[[D\033[[E"}},
       {0, terminal::keys::SCAN_F1, 0, terminal::keys::SCAN_F2, 0, terminal::keys::SCAN_F3, 0,
        terminal::keys::SCAN_F4, 0, terminal::keys::SCAN_F5}},
      {"F6-F12",
       {{"\033[17~\033[18~\033[19~\033[20~\033[21~\033[23~\033[24~"}},
       {0, terminal::keys::SCAN_F6, 0, terminal::keys::SCAN_F7, 0, terminal::keys::SCAN_F8, 0,
        terminal::keys::SCAN_F9, 0, terminal::keys::SCAN_F10, 0, terminal::keys::SCAN_F11, 0,
        terminal::keys::SCAN_F12}},
  });
}

// The modifier number is 1 plus shift 1, alt 2 and ctrl 4, so 5 is ctrl and 8 is all three, where
// alt wins: 15;8~ is Alt-F5, four after Alt-F1. In the rxvt forms the final character tells the
// modifier, and @, ctrl with shift, counts as ctrl. A combination with no PC code falls back to
// the plain key instead of vanishing.
TEST(InputDecoder, ModifiedKeys) {
  check({
      {"ctrl-cursor keys",
       {{"\033[1;5D\033[1;5C\033[1;5A\033[1;5B\033[1;5H\033[1;5F\033[5;5~\033[6;5~"}},
       {0, terminal::keys::SCAN_CTRL_LEFT, 0, terminal::keys::SCAN_CTRL_RIGHT, 0,
        terminal::keys::SCAN_CTRL_UP, 0, terminal::keys::SCAN_CTRL_DOWN, 0,
        terminal::keys::SCAN_CTRL_HOME, 0, terminal::keys::SCAN_CTRL_END, 0,
        terminal::keys::SCAN_CTRL_PGUP, 0, terminal::keys::SCAN_CTRL_PGDN}},
      {"shift F1 and F10",
       {{"\033[1;2P\033[21;2~"}},
       {0, terminal::keys::SCAN_SHIFT_F1, 0, terminal::keys::SCAN_SHIFT_F1 + 9}},
      {"ctrl F1 and F10",
       {{"\033[1;5P\033[21;5~"}},
       {0, terminal::keys::SCAN_CTRL_F1, 0, terminal::keys::SCAN_CTRL_F1 + 9}},
      {"alt F1 and F10",
       {{"\033[1;3P\033[21;3~"}},
       {0, terminal::keys::SCAN_ALT_F1, 0, terminal::keys::SCAN_ALT_F1 + 9}},
      {"alt wins over ctrl and shift", {{"\033[15;8~"}}, {0, terminal::keys::SCAN_ALT_F1 + 4}},
      {"no PC code: the plain key",
       {{"\033[1;3D\033[1;2A\033[24;5~\033[2;5~"}},
       {0, terminal::keys::SCAN_LEFT, 0, terminal::keys::SCAN_UP, 0, terminal::keys::SCAN_F12, 0,
        terminal::keys::SCAN_INS}},
      {"rxvt shift F3 and F10",
       {{"\033[25~\033[26~\033[28~\033[34~"}},
       {0, terminal::keys::SCAN_SHIFT_F1 + 2, 0, terminal::keys::SCAN_SHIFT_F1 + 3, 0,
        terminal::keys::SCAN_SHIFT_F1 + 4, 0, SCAN_SHIFT_F1 + 9}},
      {"rxvt ctrl arrows",
       {{"\033Oa\033Ob\033Oc\033Od"}},
       {0, terminal::keys::SCAN_CTRL_UP, 0, terminal::keys::SCAN_CTRL_DOWN, 0,
        terminal::keys::SCAN_CTRL_RIGHT, 0, terminal::keys::SCAN_CTRL_LEFT}},
      {"rxvt ctrl and shift finals",
       {{"\033[5^\033[7^\033[2$\033[11@"}},
       {0, terminal::keys::SCAN_CTRL_PGUP, 0, terminal::keys::SCAN_CTRL_HOME, 0,
        terminal::keys::SCAN_INS, 0, terminal::keys::SCAN_CTRL_F1}},
      {"old xterm SS3 modifier", {{"\033O5P"}}, {0, terminal::keys::SCAN_CTRL_F1}},
  });
}

// Scan codes run along the keyboard's rows, not the alphabet. P is the tenth key of the Q row, so
// it is SCAN_ALT_Q + 9, and 0 follows 9 at SCAN_ALT_1 + 9. A character with no Alt code gives two
// keys, Esc and then itself.
TEST(InputDecoder, AltKeys) {
  check({
      {"row ends",
       {{"\033q\033p\033a\033l\033z\033m"}},
       {0, terminal::keys::SCAN_ALT_Q, 0, terminal::keys::SCAN_ALT_Q + 9, 0,
        terminal::keys::SCAN_ALT_A, 0, terminal::keys::SCAN_ALT_A + 8, 0,
        terminal::keys::SCAN_ALT_Z, 0, terminal::keys::SCAN_ALT_Z + 6}},
      {"either case",
       {{"\033Q\033X"}},
       {0, terminal::keys::SCAN_ALT_Q, 0, terminal::keys::SCAN_ALT_Z + 1}},
      {"digits",
       {{"\0331\0339\0330"}},
       {0, terminal::keys::SCAN_ALT_1, 0, terminal::keys::SCAN_ALT_1 + 8, 0,
        terminal::keys::SCAN_ALT_1 + 9}},
      {"other characters: Esc then the character",
       {{"\033.\033 "}},
       {terminal::keys::KEY_ESC.code, '.', terminal::keys::KEY_ESC.code, ' '}},
      {"Esc then a control key",
       {{"\033\r"}},
       {terminal::keys::KEY_ESC.code, terminal::keys::KEY_ENTER.code}},
      {"Esc then backspace",
       {{"\033\x7f"}},
       {terminal::keys::KEY_ESC.code, terminal::keys::KEY_BACKSPACE.code}},
  });
}

// A read may end anywhere, so a partial sequence, character or mouse report must be kept for the
// next feed. Nothing of a split mouse report may come out as keys.
TEST(InputDecoder, SplitFeeds) {
  check({
      {"byte by byte",
       {{"\033", 0}, {"[", 1}, {"1", 2}, {";", 3}, {"5", 4}, {"D", 5}},
       {0, terminal::keys::SCAN_CTRL_LEFT}},
      {"linux F-key split", {{"\033[", 0}, {"[", 1}, {"E", 2}}, {0, terminal::keys::SCAN_F5}},
      {"two keys across feeds", {{"x\033[", 0}, {"Ay", 3}}, {'x', 0, terminal::keys::SCAN_UP, 'y'}},
      {"utf-8 split", {{"\xc3", 0}, {"\xa9", 1}}, {130}},
      {"mouse report split", {{"\033[<0;1", 0}, {"0;5M", 2}, {"z", 3}}, {'z'}},
  });
}

// Esc alone and the start of a sequence look the same, so it is held until the delay is up. The
// limit is inclusive: at DELAY - 1 a letter still makes Alt, at DELAY it does not. A feed settles
// what is overdue before it reads its own bytes. ESC O waits too, as it may begin a function key,
// but ESC o cannot and gives Alt-O at once.
TEST(InputDecoder, EscAgainstAlt) {
  check({
      {"lone Esc held back", {{"\033", 0}}, {}, DELAY - 1},
      {"lone Esc settles at the delay", {{"\033", 0}}, {terminal::keys::KEY_ESC.code}, DELAY},
      {"letter within the delay is Alt",
       {{"\033", 0}, {"a", DELAY - 1}},
       {0, terminal::keys::SCAN_ALT_A}},
      {"letter after the delay is Esc then the letter",
       {{"\033", 0}, {"a", DELAY}},
       {terminal::keys::KEY_ESC.code, 'a'}},
      {"later feed settles first",
       {{"\033", 0}, {"[A", DELAY + 5}},
       {terminal::keys::KEY_ESC.code, '[', 'A'}},
      {"Esc Esc", {{"\033\033", 0}}, {terminal::keys::KEY_ESC.code, terminal::keys::KEY_ESC.code}},
      {"Esc Esc then a sequence", {{"\033\033[A", 0}}, {KEY_ESC.code, 0, terminal::keys::SCAN_UP}},
      {"second Esc waits its own delay", {{"\033\033", 0}}, {KEY_ESC.code}, DELAY - 1},
      {"held ESC [ settles as Esc then [", {{"\033[", 0}}, {KEY_ESC.code, '['}},
      {"held ESC O settles as Alt-O", {{"\033O", 0}}, {0, terminal::keys::SCAN_ALT_Q + 8}},
      {"lowercase o is Alt-O at once",
       {{"\033o", 0}},
       {0, terminal::keys::SCAN_ALT_Q + 8},
       std::nullopt},
      {"unfinished sequence dropped", {{"\033[1;5", 0}, {"x", DELAY}}, {'x'}},
  });
}

// The x after each sequence proves that the decoder swallowed exactly the sequence and then went
// back to reading keys.
TEST(InputDecoder, UnknownAndMalformedDropped) {
  // Longer than the decoder can hold. The excess digits and the closing tilde must be dropped as
  // well, not typed.
  const std::string longSequence = "\033[" + std::string(100, '1') + "~x";
  check({
      {"unknown tilde number", {{"\033[99~x"}}, {'x'}},
      {"cursor position report", {{"\033[12;40Rx"}}, {'x'}},
      {"device attributes reply", {{"\033[?1;2cx"}}, {'x'}},
      // Picture answers that come after the wait for them, split or whole: F4 ends in S too.
      {"graphics size reply", {{"\033[?2;0;1000;1000Sx"}}, {'x'}},
      {"graphics size failure", {{"\033[?2;3;0Sx"}}, {'x'}},
      {"graphics size reply split", {{"\033[?2;0;10", 0}, {"00;1000Sx", 2}}, {'x'}},
      {"cell size reply", {{"\033[6;17;8tx"}}, {'x'}},
      {"cell size reply cut short", {{"\033[6;17tx"}}, {'x'}},
      {"focus in and out", {{"\033[I\033[Ox"}}, {'x'}},
      {"paste end outside a paste", {{"\033[201~x"}}, {'x'}},
      {"unknown SS3 and linux finals", {{"\033Oz\033[[Zx"}}, {'x'}},
      {"intermediate byte", {{"\033[1 qx"}}, {'x'}},
      {"longer than the buffer", {{longSequence}}, {'x'}},
      {"sequence cut by a new one", {{"\033[1\033[B"}}, {0, terminal::keys::SCAN_DOWN}},
  });
}

TEST(InputDecoder, Utf8) {
  // Characters become the codes of the PC's code page: e acute is 130 and the double box corner
  // 201. Those without a code, such as the euro sign, give no key. Broken input gives none either,
  // but the byte that broke it is still read, so C3 followed by z yields z.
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
  // The same high bytes that would be a broken character in UTF-8 are two keys here.
  EXPECT_EQ(decode({{"\xe9\x82"}}, std::nullopt, false), (std::vector<int>{0xE9, 0x82}))
      << "without UTF-8 high bytes pass as themselves";
}

TEST(InputDecoder, HeldBackTime) {
  terminal::MouseModel mouse;
  terminal::InputDecoder decoder(mouse);
  // -1 means that nothing is held back, so the caller has no deadline to wait for.
  EXPECT_EQ(decoder.msUntilSettled(100), -1);
  decoder.feed(asBytes("\033"), 100);
  // 10 ms of the delay have passed since the Esc came at 100.
  EXPECT_EQ(decoder.msUntilSettled(110), static_cast<int>(DELAY) - 10);
  // Once overdue the answer stays at 0 and does not go negative, which could be taken for -1.
  EXPECT_EQ(decoder.msUntilSettled(100 + DELAY + 50), 0);
  decoder.tick(UINT64_MAX);  // settling at once must not overflow
  EXPECT_EQ(drain(decoder), (std::vector<int>{terminal::keys::KEY_ESC.code}));
  EXPECT_EQ(decoder.msUntilSettled(200), -1);

  // An empty feed at a later time settles too.
  decoder.feed(asBytes("\033"), 300);
  decoder.feed({}, 300 + DELAY);
  EXPECT_EQ(drain(decoder), (std::vector<int>{terminal::keys::KEY_ESC.code}));
}

// An extended key takes two places in the queue and a plain one takes one. When only one is free
// the extended key is dropped whole. A lone 0 left in the queue would turn the next letter into a
// scan code.
TEST(InputDecoder, FullQueueDropsWholeKeys) {
  terminal::MouseModel mouse;
  terminal::InputDecoder decoder(mouse);
  // Start the ring part-way so filling it wraps around.
  decoder.feed(asBytes("xyz"), 0);
  // Only the reading position matters here: the ring now starts three places in.
  drain(decoder);
  const std::string fill(terminal::InputDecoder::KEY_QUEUE_SIZE - 1, 'a');
  decoder.feed(asBytes(fill), 0);
  // One slot left: an extended key does not fit, half of it must not go in.
  decoder.feed(asBytes("\033[A"), 0);
  // The b takes the last place and the c is lost.
  decoder.feed(asBytes("bc"), 0);
  std::vector<int> expect(fill.begin(), fill.end());
  expect.push_back('b');
  EXPECT_EQ(drain(decoder), expect);

  // An overflow must leave no trace once the queue has been emptied.
  decoder.feed(asBytes("d"), 0);
  EXPECT_EQ(drain(decoder), (std::vector<int>{'d'}));
}

// Keys remember when their bytes arrived, and dropKeysAfter() removes those that arrived later
// than the given time. It returns the last key it removed, or an empty Key if there was none.
TEST(InputDecoder, KeysFedLaterDropFromTheEndAndFreeTheirRoom) {
  terminal::MouseModel mouse;
  terminal::InputDecoder decoder(mouse);
  // An action starts at 10 with x; the Esc held back then settles later but came with it.
  decoder.feed(asBytes("xy\033"), 10);
  (void)decoder.popKey();
  // The Esc becomes a key only now, but its byte came at 10, so the drop that follows must spare
  // it.
  decoder.tick(10 + DELAY);
  EXPECT_EQ(decoder.dropKeysAfter(10), Key{}) << "none came later";
  // Wrapping the ring: an extended key, then letters, fill it to its last byte.
  const std::string late = "\033[B" + std::string(terminal::InputDecoder::KEY_QUEUE_SIZE - 5, 'a');
  // y and Esc take 2 places, the Down arrow 2, the letters KEY_QUEUE_SIZE - 5 and z the last one,
  // so the queue is exactly full.
  decoder.feed(asBytes(late + "z"), 20);
  EXPECT_EQ(decoder.dropKeysAfter(10), Key::character('z'));
  EXPECT_EQ(decoder.dropKeysAfter(10), Key{}) << "dropped once";
  // All their room is free again.
  const std::string refill(terminal::InputDecoder::KEY_QUEUE_SIZE - 2, 'b');
  // With y and Esc still queued this fits only if each place of the dropped keys was given back,
  // both halves of the arrow included.
  decoder.feed(asBytes(refill), 30);
  std::vector<int> expect{'y', terminal::keys::KEY_ESC.code};
  expect.insert(expect.end(), refill.begin(), refill.end());
  EXPECT_EQ(drain(decoder), expect);
}

// What a run of reads gives: the keys, and the text pasted meanwhile.
struct Decoded {
  std::vector<int> keys;
  std::string pasted;
};

// Like decode(), but also takes the pasted text. That text lies inside the decoder, so it is
// copied into a string before the decoder goes.
Decoded decodeWithPaste(const std::vector<Feed>& feeds, std::optional<std::uint64_t> tickAt,
                        bool utf8 = true) {
  terminal::MouseModel mouse;
  terminal::InputDecoder decoder(mouse, utf8);
  for (const Feed& f : feeds) decoder.feed(asBytes(f.bytes), f.atMs);
  if (tickAt) decoder.tick(*tickAt);
  const std::span<const std::uint8_t> text = decoder.pastedText();
  return {drain(decoder), std::string(text.begin(), text.end())};
}

// How long a paste without an end marker may pause before it counts as over.
constexpr std::uint64_t PASTE_WAIT = terminal::InputDecoder::PASTE_TIMEOUT_MS;

// The text between the markers a terminal puts around a paste.
std::string bracketed(std::string_view text) {
  return "\033[200~" + std::string(text) + "\033[201~";
}

// As KeyCase, with the pasted text and a switch for terminals that do not use UTF-8.
struct PasteCase {
  const char* name;
  std::vector<Feed> feeds;
  std::vector<int> keys;
  std::string pasted;
  std::optional<std::uint64_t> tickAt = 1000;
  bool utf8 = true;
};

// Between the markers nothing is a key: text goes to the paste buffer, in the same codes as typed
// characters. Keys return after the end marker, or after a long enough pause if it never comes.
TEST(InputDecoder, BracketedPaste) {
  using namespace std::string_view_literals;
  // The feeds only view these.
  const std::string plain = bracketed("find me here");
  const std::string around = "x" + bracketed("ab") + "y";
  const std::string twice = bracketed("ab") + bracketed("cd");
  const std::string utf8 = bracketed("caf\xc3\xa9 \xc2\xbd \xe2\x95\x94\xe2\x82\xac!");
  const std::string cutCharacter = bracketed("a\xc3") + "b";
  // Each broken character goes but the byte that cut it stays: z is kept, the carriage return
  // becomes a blank and y follows, which gives "z y".
  const std::string brokenCharacter = bracketed("\xc3z\xe2\x95\r\xf0\x9f\x98\x80y");
  const std::string highBytes = bracketed("\xe9\x82");
  // A carriage return with its line feed makes one blank, and either one alone also makes one, so
  // the two line feeds at the end leave two.
  const std::string lineEnds = bracketed("one\r\ntwo\rthree\nfour\tfive\n\n");
  // The sv suffix keeps the length, so the zero byte gets into the text; a plain literal would
  // stop at it.
  const std::string controls = bracketed("a\x01\x7f\b\x1a"sv) + bracketed("b\0c"sv) + "z";
  // The Esc bytes are dropped as controls and the rest stays as text. The last Esc stands right
  // before the end marker, which must still be recognised.
  const std::string sequences = bracketed("\033[A\033OP\033[6~\033q\033") + "z";
  const std::string markers = bracketed("a\033[200~b\033[201x\033\033[2c");
  const std::string tilde = bracketed("a~b");
  const std::string unterminated = "\033[200~ab";
  // The end marker's first part may be held when the pause ends the paste. It is then thrown away,
  // and the rest of the marker, arriving later, is typed as keys.
  const std::string heldMarker = "\033[200~ab\033[20";
  // The last three cases have no tick: there the time of the next feed alone must decide whether
  // the paste is over.
  const std::vector<PasteCase> cases = {
      {"plain", {{plain}}, {}, "find me here"},
      {"keys before and after", {{around}}, {'x', 'y'}, "ab"},
      {"two pastes add up", {{twice}}, {}, "abcd"},
      {"utf-8 as typed: e acute, one half, box corner, no euro",
       {{utf8}},
       {},
       "caf\x82 \xab \xc9!"},
      {"a character cut by the end marker is dropped", {{cutCharacter}}, {'b'}, "a"},
      {"broken characters dropped, the byte after kept", {{brokenCharacter}}, {}, "z y"},
      {"without utf-8 high bytes as themselves", {{highBytes}}, {}, "\xe9\x82", 1000, false},
      {"line ends and tabs become one blank each", {{lineEnds}}, {}, "one two three four five  "},
      {"other controls dropped, ctrl-@ too", {{controls}}, {'z'}, "abc"},
      {"escape sequences are text, never keys", {{sequences}}, {'z'}, "[AOP[6~q"},
      {"a start marker or an end marker's likeness is text", {{markers}}, {}, "a[200~b[201x[2c"},
      {"tilde kept", {{tilde}}, {}, "a~b"},
      {"end marker split", {{"\033[200~ab\033", 0}, {"[2", 1}, {"01", 2}, {"~z", 3}}, {'z'}, "ab"},
      {"start marker split", {{"\033[2", 0}, {"00", 1}, {"~ab\033[201~", 2}}, {}, "ab"},
      {"character split", {{"\033[200~\xc3", 0}, {"\xa9\033[201~", 1}}, {}, "\x82"},
      {"unterminated: still a paste just before the wait ends",
       {{unterminated, 0}, {"c\rz", PASTE_WAIT - 1}},
       {},
       "abc z",
       std::nullopt},
      {"unterminated: keys again once a pause ends it",
       {{unterminated, 0}, {"c", 10}, {"z\r", 10 + PASTE_WAIT}},
       {'z', terminal::keys::KEY_ENTER.code},
       "abc",
       std::nullopt},
      {"the held part of an end marker goes with it",
       {{heldMarker, 0}, {"1~z", PASTE_WAIT}},
       {'1', '~', 'z'},
       "ab",
       std::nullopt},
  };
  for (const PasteCase& c : cases) {
    const Decoded d = decodeWithPaste(c.feeds, c.tickAt, c.utf8);
    EXPECT_EQ(d.keys, c.keys) << c.name;
    EXPECT_EQ(d.pasted, c.pasted) << c.name;
  }
}

TEST(InputDecoder, PasteSplitAnywhere) {
  // Keys, markers and a two-byte character, cut into two reads at every place and read a byte at
  // a time: the same keys and text each way.
  const std::string stream = "x\033[A" + bracketed("p\xc3\xa9\033[Bq\r\n") + "\033[By";
  const std::vector<int> keys = {'x', 0, terminal::keys::SCAN_UP, 0, terminal::keys::SCAN_DOWN,
                                 'y'};
  const std::string text = "p\x82[Bq ";
  // Starts at 1 and stops short of the end, so neither read is empty.
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    const std::string_view all(stream);
    const Decoded d = decodeWithPaste({{all.substr(0, cut), 0}, {all.substr(cut), 1}}, 1000);
    EXPECT_EQ(d.keys, keys) << "cut at " << cut;
    EXPECT_EQ(d.pasted, text) << "cut at " << cut;
  }
  std::vector<Feed> bytes;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    // One byte each millisecond, which keeps the gaps well inside the Esc delay and the paste
    // wait.
    bytes.push_back({std::string_view(stream).substr(i, 1), i});
  }
  const Decoded d = decodeWithPaste(bytes, 1000);
  EXPECT_EQ(d.keys, keys);
  EXPECT_EQ(d.pasted, text);
}

TEST(InputDecoder, PasteNeverTouchesTheMouse) {
  terminal::MouseModel mouse;
  terminal::InputDecoder decoder(mouse);
  // The first report fixes the reference at cell (10, 10), where the mouse reads 320, 100.
  decoder.feed(asBytes("\033[<35;10;10M"), 0);
  // Taken as reports, these would move the pointer and press the left button. The X10 form also
  // has raw bytes after its M, which must not throw the decoder off the end marker.
  decoder.feed(asBytes(bracketed("\033[<0;30;20M\033[M\x20\x2a\x2a")), 0);
  const terminal::MouseStatus s = mouse.read();
  EXPECT_EQ(s.x, 320);
  EXPECT_EQ(s.y, 100);
  EXPECT_FALSE(s.left);
}

TEST(InputDecoder, PasteTimingAndLimit) {
  terminal::MouseModel mouse;
  terminal::InputDecoder decoder(mouse);
  decoder.feed(asBytes("\033[200~ab"), 100);
  EXPECT_TRUE(decoder.pasting());
  // The full wait, counted from the feed at 100.
  EXPECT_EQ(decoder.msUntilSettled(100), static_cast<int>(PASTE_WAIT));
  // Each byte of the paste starts the wait again.
  decoder.feed(asBytes("c"), 300);
  // Counted from the byte at 300, not from the start of the paste: 10 ms of the wait are gone.
  EXPECT_EQ(decoder.msUntilSettled(310), static_cast<int>(PASTE_WAIT) - 10);
  decoder.tick(300 + PASTE_WAIT);
  EXPECT_FALSE(decoder.pasting());
  EXPECT_EQ(decoder.msUntilSettled(1000), -1);

  // Past the buffer the text is dropped, and what follows the paste is keys as ever.
  decoder.clearPaste();
  const std::string huge(terminal::InputDecoder::PASTE_SIZE + 100, 'w');
  // 100 characters more than fit. The end marker behind them must be seen even though the text is
  // no longer stored, or k would be swallowed.
  decoder.feed(asBytes(bracketed(huge) + "k"), 2000);
  EXPECT_EQ(decoder.pastedText().size(), terminal::InputDecoder::PASTE_SIZE);
  EXPECT_EQ(drain(decoder), (std::vector<int>{'k'}));
  decoder.clearPaste();
  EXPECT_TRUE(decoder.pastedText().empty());
}

// The bytes of one or more reports and what the mouse must then read.
struct MouseCase {
  const char* name;
  std::string_view bytes;
  terminal::MouseStatus expect;
};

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
    terminal::MouseModel mouse;
    terminal::InputDecoder decoder(mouse);
    decoder.feed(asBytes("\033[<35;10;10M"), 0);
    decoder.feed(asBytes(c.bytes), 0);
    // Lets anything held back settle, so that a leftover piece of a report would show up as a key.
    decoder.tick(1000);
    EXPECT_FALSE(decoder.hasKey()) << c.name;
    const terminal::MouseStatus s = mouse.read();
    EXPECT_EQ(s.x, c.expect.x) << c.name;
    EXPECT_EQ(s.y, c.expect.y) << c.name;
    // In the right-button case the release came before this read, yet the press is still reported,
    // so a quick click is not missed.
    EXPECT_EQ(s.left, c.expect.left) << c.name;
    EXPECT_EQ(s.right, c.expect.right) << c.name;
  }
}

TEST(InputDecoder, X10ReleaseLiftsEitherButton) {
  terminal::MouseModel mouse;
  terminal::InputDecoder decoder(mouse);
  // Presses left (0x20 is code 0) and then right (0x22 is code 2), so both are down.
  decoder.feed(asBytes("\033[M\x20\x2a\x2a\033[M\x22\x2a\x2a"), 0);
  // This read comes before the release on purpose: a press not yet read would still be reported
  // afterwards.
  EXPECT_TRUE(mouse.read().left);
  // Code 3 is a release that does not say which button, so both must come up.
  decoder.feed(asBytes("\033[M\x23\x2a\x2a"), 0);
  const terminal::MouseStatus s = mouse.read();
  EXPECT_FALSE(s.left);
  EXPECT_FALSE(s.right);
}

}  // namespace
}  // namespace quire::terminal
