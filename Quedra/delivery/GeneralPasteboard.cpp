#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "Quedra/delivery/PasteboardWriting.hpp"

namespace quedra {
namespace {

class GeneralPasteboard final : public PasteboardWriting {
 public:
  bool setTranscript(const std::string& text) override {
    auto* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->clear();
    const auto value = QString::fromStdString(text);
    clipboard->setText(value);
    // Shift+Insert and the middle button paste the primary selection, and the classic X
    // terminals paste nothing else.
    if (clipboard->supportsSelection()) clipboard->setText(value, QClipboard::Selection);
    return clipboard->text() == value;
  }
};

}  // namespace

std::unique_ptr<PasteboardWriting> makeGeneralPasteboard() { return std::make_unique<GeneralPasteboard>(); }

}  // namespace quedra
