/*
 * Tests board resolution: id matching across case, name substrings, the not-found message, a
 * failed list call, several matches without a terminal, and each kind of answer to the terminal
 * picker. Every harness queues one boards-list reply on a fake transport and feeds the picker from
 * a string.
 */
#include "cmd/board_resolve.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/fake_transport.h"
#include "ui/spinner.h"
#include "ui/style.h"

namespace tavrilo::cmd {
namespace {

// The first id appears lower-cased inside the third name, so only the id rule can pick it alone.
// The second role is only spaces, so the picker must show that board without a role.
const char* kBoards = R"({"boards": [
  {"id": "b1-UUID", "name": "Plataforma", "role": "owner"},
  {"id": "b2", "name": "Plataforma Web", "role": "  "},
  {"id": "b3", "name": "Marketing b1-uuid", "role": "member"}
]})";

struct Harness {
  StringReader in;
  StringWriter out, err;
  Context ctx;
  api::FakeTransport fake;

  // tty decides whether several matches open the picker or fail with a list.
  explicit Harness(std::string answer = "", bool tty = false) : in(std::move(answer)) {
    ctx.io = Io{.in = &in, .out = &out, .err = &err, .stdin_tty = tty};
  }
  Result<api::Board> Resolve(const std::string& text, const char* boards = kBoards) {
    fake.Expect("boards_list", nlohmann::json::object(), std::string(boards));
    return resolveBoardID(ctx, fake, text);
  }
};

TEST(ResolveBoardID, IdInAnotherCaseWinsOverNames) {
  Harness h;
  // Surrounding spaces and a different case still match the id. Output is only the spinner's tick
  // line.
  auto board = h.Resolve("  B1-uuid ");
  ASSERT_TRUE(board) << board.error().message();
  EXPECT_EQ(board->Name, "Plataforma");
  EXPECT_EQ(h.out.str(), "✓  Buscando quadros...\n");
}

TEST(ResolveBoardID, NameIsAnUnanchoredLowerCasedSubstring) {
  Harness h;
  auto board = h.Resolve("WEB");
  ASSERT_TRUE(board);
  EXPECT_EQ(board->ID, "b2");
}

TEST(ResolveBoardID, UnicodeLowerCaseWithoutDroppingAccents) {
  const char* boards = R"({"boards": [{"id": "x", "name": "Operações"}, {"id": "y", "name": "Operacoes"}]})";
  Harness h;
  auto board = h.Resolve("OPERAÇÕES", boards);
  ASSERT_TRUE(board);
  EXPECT_EQ(board->ID, "x");
}

TEST(ResolveBoardID, NotFoundQuotesTheTextAsTyped) {
  Harness h;
  // The error quotes the untrimmed text, with quotes, backslashes and the tab escaped.
  auto board = h.Resolve(" fin\"an\\ças\t");
  ASSERT_FALSE(board);
  EXPECT_EQ(board.error().message(), R"(nenhum quadro encontrado para " fin\"an\\ças\t")");
  EXPECT_EQ(h.out.str(), "✓  Buscando quadros...\n");
}

TEST(ResolveBoardID, ListFailureComesBackUnchangedAfterTheCross) {
  Harness h;
  h.fake.Expect("boards_list", Fail("erro HTTP 500: boom"));
  auto board = resolveBoardID(h.ctx, h.fake, "x");
  ASSERT_FALSE(board);
  EXPECT_EQ(board.error().message(), "erro HTTP 500: boom");
  EXPECT_EQ(h.out.str(), "✗  Buscando quadros...\n");
}

TEST(ResolveBoardID, SeveralWithoutTerminalListsThem) {
  // An answer is supplied but never read, because without a terminal the picker is not shown.
  Harness h("2\n", false);
  auto board = h.Resolve("plataforma");
  ASSERT_FALSE(board);
  EXPECT_EQ(board.error().message(),
            "2 quadros encontrados para \"plataforma\" — refine a busca ou informe o UUID:\n"
            "  • Plataforma\n  • Plataforma Web");
  EXPECT_EQ(h.out.str(), "✓  Buscando quadros...\n");
}

// Valid answers are trimmed decimals with an optional plus sign, and only the first line counts,
// so "1\n2\n" picks the first board. Zero, out of range, a doubled sign, a word, a blank line or a
// number too large to parse are invalid. No input, or a line over 64 KiB, cancels.
TEST(ResolveBoardID, PickerAnswers) {
  struct Case {
    std::string answer;
    std::string want;  // board id, or the error
  } cases[] = {
      {"2\n", "b2"},          {" 2 \r\n", "b2"},        {"+2", "b2"},
      {"1\n2\n", "b1-UUID"},  {"0\n", "escolha inválida"}, {"3\n", "escolha inválida"},
      {"-1\n", "escolha inválida"}, {"+-2\n", "escolha inválida"}, {"dois\n", "escolha inválida"},
      {"\n", "escolha inválida"}, {"99999999999999999999\n", "escolha inválida"},
      {"", "seleção cancelada"}, {std::string(64 * 1024 + 1, '1') + "\n", "seleção cancelada"},
  };
  for (const Case& c : cases) {
    Harness h(c.answer, true);
    auto board = h.Resolve("plataforma");
    EXPECT_EQ(board ? board->ID : board.error().message(), c.want) << c.answer.substr(0, 20);
    // The prompt is the same in every case, and nothing is printed after the answer.
    EXPECT_EQ(h.out.str(),
              "✓  Buscando quadros...\n"
              "\n2 quadros encontrados para \"plataforma\":\n\n"
              "  1. Plataforma  (owner)\n"
              "  2. Plataforma Web\n"
              "\nEscolha um quadro (1-2): ");
  }
}

TEST(ResolveBoardID, PickerStyles) {
  Harness h("1\n", true);
  // With colour on, the count line, each number, the role and the prompt each get their own style
  // around the same text.
  h.ctx.io.colour = true;
  auto board = h.Resolve("plataforma");
  ASSERT_TRUE(board);
  EXPECT_EQ(h.out.str(), ui::SpinnerResultLine("Buscando quadros...", true, true) + "\n" +
                             ui::BoldStyle.Render("2 quadros encontrados para \"plataforma\":", true) + "\n\n  " +
                             ui::AccentStyle.Render("1.", true) + " Plataforma" +
                             ui::MutedStyle.Render("  (owner)", true) + "\n  " + ui::AccentStyle.Render("2.", true) +
                             " Plataforma Web\n\n" + ui::BoldStyle.Render("Escolha um quadro (1-2): ", true));
}

}  // namespace
}  // namespace tavrilo::cmd
