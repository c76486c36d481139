#include "platform/windows/context_menu_filter.h"

#include <gtest/gtest.h>

namespace kestran::win {
namespace {

struct Row {
  const wchar_t* name;
  MenuItemKind kind;
  bool kept;
};

TEST(ContextMenuFilter, KeepsOnlyTheEditingCommands) {
  using K = MenuItemKind;
  const Row rows[] = {
      {L"cut", K::kCommand, true},
      {L"copy", K::kCommand, true},
      {L"paste", K::kCommand, true},
      {L"selectAll", K::kCommand, true},
      {L"back", K::kCommand, false},
      {L"forward", K::kCommand, false},
      {L"reload", K::kCommand, false},
      {L"saveAs", K::kCommand, false},
      {L"print", K::kCommand, false},
      {L"inspectElement", K::kCommand, false},
      {L"share", K::kCommand, false},
      {L"webCapture", K::kCommand, false},
      {L"copyLinkLocation", K::kCommand, false},
      {L"saveImageAs", K::kCommand, false},
      {L"other", K::kCommand, false},
      {L"", K::kSeparator, false},
      {L"copy", K::kSubmenu, false},
      {L"paste", K::kCheckBox, false},
      {L"Copy", K::kCommand, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(KeepContextMenuItem(row.name, row.kind, true), row.kept)
        << row.name << " " << static_cast<int>(row.kind);
    // Off text (the page's background, an image) no entry stays.
    EXPECT_FALSE(KeepContextMenuItem(row.name, row.kind, false)) << row.name;
  }
}

}  // namespace
}  // namespace kestran::win
