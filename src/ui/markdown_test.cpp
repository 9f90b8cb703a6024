#include "ui/markdown.h"

#include <gtest/gtest.h>

#include "base/strings.h"

namespace tavrilo::ui {
namespace {

constexpr MarkdownStyle kStyles[] = {MarkdownStyle::kPlain, MarkdownStyle::kDark, MarkdownStyle::kLight};

// Everything the renderer knows, with the awkward cases: long words and
// URLs, wide characters, tabs in code, nesting, a table too wide for narrow
// widths, an escape sequence smuggled into the text.
const char* const kSample = R"md(# Plano da sprint 12 com um título comprido o bastante para quebrar

Olá! Aqui está o **resumo** da sprint, com *ênfase* em ~~nada~~ tudo que
importa. Veja `tavrilo tasks list --status in_progress` e o
[painel da equipe](https://tavrilo.app/boards/42/sprint?view=kanban&filter=all),
ou https://tavrilo.app direto. Linha com quebra\
forçada. Emoji 🚀🚀 e 日本語のテキストも折り返す。 Escape: \u001b[31m.

## Tarefas *importantes* e `código`

- Revisar a **integração** com o serviço de pagamentos e corrigir os testes
- Atualizar documentação
  - Seção de instalação
  - Seção de *configuração* avançada com texto longo que quebra
    1. primeiro passo
    2. segundo passo com [link](https://example.com/uma/rota/bem/comprida/mesmo)
- [x] Migrar banco
- [ ] Publicar versão 1.3.2

8. oito
9. nove
10. dez

```go
func main() {
	fmt.Println("olá, mundo — uma linha de código comprida que não cabe em terminais estreitos")
}
```

> Uma citação com texto suficientemente longo para quebrar em mais de uma linha.
>
> > Citação aninhada com `código` e **negrito**.

| Tarefa | Status | Prioridade | Prazo | Dono | Origem |
|:-------|:------:|-----------:|-------|------|--------|
| Corrigir login | em andamento | alta | 2024-03-15 | Ana | quadro |
| Escrever testes automatizados para o módulo de quadros | pendente | média | — | Bruno | pessoal |

***

<div>bloco html</div>

Palavra_muito_longa_sem_espacos_que_precisa_ser_dividida_em_pedacos_para_caber fim.
)md";

std::string withEscape() {
  std::string text = kSample;
  const std::string marker = "\\u001b";
  text.replace(text.find(marker), marker.size(), "\x1b");
  return text;
}

// The SGR state after each line must be "off": every sequence opened on a
// line is closed by a reset before the line ends.
bool styleClosedAtEnd(std::string_view line) {
  const size_t last = line.rfind("\x1b[");
  return last == std::string_view::npos || line.substr(last).starts_with("\x1b[0m");
}

TEST(Markdown, EveryLineFitsAndEndsUnstyled) {
  const std::string sample = withEscape();
  for (MarkdownStyle style : kStyles) {
    for (int width = 20; width <= 120; ++width) {
      Result<MarkdownRenderer> renderer = MarkdownRenderer::Make(style, width);
      ASSERT_TRUE(renderer.has_value());
      Result<std::string> out = renderer->Render(sample);
      ASSERT_TRUE(out.has_value());
      ASSERT_TRUE(EndsWith(*out, "\n"));
      for (const std::string& line : SplitLines(*out)) {
        ASSERT_LE(DisplayWidth(line), static_cast<size_t>(width)) << "width " << width << ": " << line;
        ASSERT_TRUE(styleClosedAtEnd(line)) << line;
        if (style == MarkdownStyle::kPlain) {
          ASSERT_EQ(line.find('\x1b'), std::string::npos) << line;
        }
      }
      // Nothing of the text is lost to wrapping.
      ASSERT_NE(out->find("fim."), std::string::npos);
    }
  }
}

TEST(Markdown, WrapWidthFollowsTheTerminal) {
  // An unbreakable word is split exactly at the wrap width.
  const std::string word(300, 'x');
  const struct {
    int columns;
    size_t want;
  } cases[] = {{0, 98}, {-1, 98}, {200, 118}, {120, 118}, {80, 78}, {60, 58}, {20, 18}};
  for (const auto& c : cases) {
    EXPECT_EQ(MarkdownWrapWidth(c.columns), static_cast<int>(c.want));
    for (MarkdownStyle style : kStyles) {
      size_t widest = 0;
      for (const std::string& line : SplitLines(RenderMarkdown(word, style, c.columns))) {
        widest = std::max(widest, DisplayWidth(line));
      }
      EXPECT_EQ(widest, c.want) << c.columns;
    }
  }
}

TEST(Markdown, ChatFormIsTrimmed) {
  for (MarkdownStyle style : kStyles) {
    EXPECT_EQ(RenderMarkdown(" \t\n \n\t", style, 80), "");
    const std::string out = RenderMarkdown("\n\n  Olá, **mundo**.\n\n", style, 80);
    EXPECT_FALSE(StartsWith(out, "\n"));
    EXPECT_FALSE(EndsWith(out, "\n"));
    EXPECT_NE(out.find("Olá"), std::string::npos);
  }
  // Only newlines go: the margin of the first line stays.
  EXPECT_EQ(RenderMarkdown("Olá", MarkdownStyle::kPlain, 80), "  Olá");
}

TEST(Markdown, IoFormIsPlainAt98WhenRedirected) {
  StringWriter out;
  Io io{.out = &out, .stdout_tty = false, .width = 80, .colour = true};
  const std::string text = RenderMarkdown("**" + std::string(200, 'y') + "**", io, Env::FromMap({}));
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_EQ(DisplayWidth(SplitLines(text)[0]), 98u);
  EXPECT_EQ(RenderMarkdown("\n \t", io, Env::FromMap({})), "");
}

TEST(Markdown, PlainGolden) {
  const char* const input = R"md(# Sprint *12*

Texto com **negrito**, `código` e [site](https://tavrilo.app).

- item um que é longo demais para uma linha só
  - dentro
- [x] feito
- [ ] aberto

3. três
4. quatro

> citação

```
a	b
```

| A | Bê |
|---|---:|
| 1 | 22 |

---
)md";
  const std::string want =
      "  # Sprint 12\n"
      "\n"
      "  Texto com negrito, `código` e site\n"
      "  (https://tavrilo.app).\n"
      "\n"
      "  • item um que é longo demais para\n"
      "    uma linha só\n"
      "    ◦ dentro\n"
      "  [✓] feito\n"
      "  [ ] aberto\n"
      "\n"
      "  3. três\n"
      "  4. quatro\n"
      "\n"
      "  │ citação\n"
      "\n"
      "    a   b\n"
      "\n"
      "  A │ Bê\n"
      "  ──┼───\n"
      "  1 │ 22\n"
      "\n"
      "  ────────────────────────────────────\n";
  Result<MarkdownRenderer> renderer = MarkdownRenderer::Make(MarkdownStyle::kPlain, 38);
  ASSERT_TRUE(renderer.has_value());
  EXPECT_EQ(renderer->Render(input).value(), want);
}

TEST(Markdown, DarkAndLightGolden) {
  const char* const input = "## Olá *mundo*\n\nUse `x` em [a](https://b.c).\n\n- ~~y~~\n\n```\nz\n```\n";
  const std::string dark =
      "  \x1b[38;5;75m##\x1b[0m \x1b[1;38;5;75mOlá \x1b[0m\x1b[1;3;38;5;75mmundo\x1b[0m\n"
      "\n"
      "  Use \x1b[38;5;203;48;5;236mx\x1b[0m em \x1b[4;38;5;39ma\x1b[0m\x1b[38;5;244m (https://b.c)\x1b[0m.\n"
      "\n"
      "  \x1b[38;5;105m•\x1b[0m \x1b[9;38;5;245my\x1b[0m\n"
      "\n"
      "  \x1b[38;5;252;48;5;236m z \x1b[0m\n";
  const std::string light =
      "  \x1b[38;5;25m##\x1b[0m \x1b[1;38;5;25mOlá \x1b[0m\x1b[1;3;38;5;25mmundo\x1b[0m\n"
      "\n"
      "  Use \x1b[38;5;160;48;5;254mx\x1b[0m em \x1b[4;38;5;26ma\x1b[0m\x1b[38;5;243m (https://b.c)\x1b[0m.\n"
      "\n"
      "  \x1b[38;5;91m•\x1b[0m \x1b[9;38;5;245my\x1b[0m\n"
      "\n"
      "  \x1b[38;5;236;48;5;254m z \x1b[0m\n";
  EXPECT_EQ(MarkdownRenderer::Make(MarkdownStyle::kDark, 40)->Render(input).value(), dark);
  EXPECT_EQ(MarkdownRenderer::Make(MarkdownStyle::kLight, 40)->Render(input).value(), light);
}

TEST(Markdown, NarrowTablesBecomeRecords) {
  const char* const input = "| Tarefa | Status |\n|---|---|\n| Corrigir o login quebrado | em andamento |\n| B | C |\n";
  const std::string want =
      "  Tarefa: Corrigir o\n"
      "  login quebrado\n"
      "  Status: em\n"
      "  andamento\n"
      "\n"
      "  Tarefa: B\n"
      "  Status: C\n";
  EXPECT_EQ(MarkdownRenderer::Make(MarkdownStyle::kPlain, 20)->Render(input).value(), want);
}

TEST(Markdown, RendererNeedsRoomForText) {
  EXPECT_FALSE(MarkdownRenderer::Make(MarkdownStyle::kPlain, 0).has_value());
  // A terminal too narrow for any renderer still gets the text back.
  EXPECT_EQ(RenderMarkdown("  **oi**  ", MarkdownStyle::kDark, 2), "**oi**");
}

TEST(ChooseMarkdownStyle, FollowsTheTerminalFacts) {
  const auto dark_bg = [] { return std::optional<double>(0.1); };
  const auto light_bg = [] { return std::optional<double>(0.9); };
  const auto silent = [] { return std::optional<double>(); };
  const auto never = []() -> std::optional<double> {
    ADD_FAILURE() << "the terminal should not be asked";
    return std::nullopt;
  };
  const struct {
    bool tty;
    std::map<std::string, std::string> env;
    BackgroundQuery query;
    MarkdownStyle want;
  } cases[] = {
      {false, {}, never, MarkdownStyle::kPlain},
      {false, {{"CLICOLOR_FORCE", "1"}}, never, MarkdownStyle::kPlain},
      {true, {{"NO_COLOR", "1"}}, never, MarkdownStyle::kPlain},
      {true, {{"TERM", "dumb"}}, never, MarkdownStyle::kPlain},
      {true, {{"COLORFGBG", "0;15"}}, never, MarkdownStyle::kLight},
      {true, {{"COLORFGBG", "0;default;7"}}, never, MarkdownStyle::kLight},
      {true, {{"COLORFGBG", "15;0"}}, never, MarkdownStyle::kDark},
      {true, {{"COLORFGBG", "garbage"}}, light_bg, MarkdownStyle::kLight},
      {true, {{"NO_COLOR", ""}}, light_bg, MarkdownStyle::kLight},
      {true, {}, dark_bg, MarkdownStyle::kDark},
      {true, {}, light_bg, MarkdownStyle::kLight},
      {true, {}, silent, MarkdownStyle::kDark},
      {true, {}, nullptr, MarkdownStyle::kDark},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseMarkdownStyle(c.tty, Env::FromMap(c.env), c.query), c.want);
  }
}

TEST(ParseBackgroundReply, ReadsTheOscAnswer) {
  const struct {
    std::string reply;
    std::optional<double> want;
  } cases[] = {
      {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b[?62;22c", 1.0},
      {"\x1b]11;rgb:0000/0000/0000\a", 0.0},
      {"\x1b]11;rgb:ff/ff/ff\x1b\\", 1.0},
      {"\x1b]11;rgba:0000/0000/0000/ffff\x1b\\", 0.0},
      {"\x1b]11;rgb:2828/2c2c/3434\x1b\\", 0.1715},
      {"\x1b[?62;22c", std::nullopt},
      {"\x1b]11;rgb:zz/00/00\x1b\\", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<double> got = ParseBackgroundReply(c.reply);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_NEAR(*got, *c.want, 0.001);
    }
  }
}

}  // namespace
}  // namespace tavrilo::ui
