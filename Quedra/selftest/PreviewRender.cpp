/*
 * Picks the fixture whose option matches, lets it put a fresh TestController into a fixed state,
 * builds the view on that controller and draws it into a pixmap that is saved as a PNG. The state
 * is set before the view exists, so the view is constructed on a controller that already holds it.
 * An unknown option throws before a controller is made.
 */
#include "Quedra/selftest/PreviewRender.hpp"

#include <QPixmap>
#include <memory>

#include "Quedra/controller/MemorySampler.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/TestController.hpp"
#include "Quedra/ui/ModelsView.hpp"
#include "Quedra/ui/OverlayView.hpp"

namespace quedra::selftest {
namespace {

constexpr double kScale = 2;

struct Fixture {
  const char* option;
  const char* what;  // names the view in the PASS line and the failure
  void (*prepare)(TestController&);
  std::unique_ptr<QWidget> (*make)(Controller&);
};

const Fixture kFixtures[] = {
    {"--render-waveform", "waveform",
     [](TestController& c) {
       c->phase.set(ControllerPhase::recording);
       c->status.set("Listening");
       c->seconds.set(12);
       c->level.set(0.8);
     },
     [](Controller& c) -> std::unique_ptr<QWidget> { return std::make_unique<OverlayView>(c); }},
    {"--render-memory", "memory display",
     [](TestController& c) {
       c->services().memoryWindowChecker = [] { return true; };
       c->navigation.page.set(WindowPage::models);
       c->memory().update();
       c->loadedModel.set("parakeet-tdt-0.6b-v3");
       c->status.set("Ready \u00B7 Alt+Shift+Space to dictate");
     },
     [](Controller& c) -> std::unique_ptr<QWidget> { return std::make_unique<ModelsView>(c); }},
    {"--render-model-selection", "model selection",
     [](TestController& c) {
       c->model.set("openai_whisper-tiny.en");
       c->status.set(
           "\u201Copenai_whisper-tiny.en\u201D is no longer offered. Choose a supported model below.");
     },
     [](Controller& c) -> std::unique_ptr<QWidget> { return std::make_unique<ModelsView>(c); }},
};

}  // namespace

void renderPreview(const std::string& option, const std::string& path, SelfTestRun& run) {
  for (const auto& fixture : kFixtures) {
    if (option != fixture.option) continue;
    // Declared before the view, so it is destroyed after the view that was built on it.
    TestController controller(run);
    fixture.prepare(controller);
    const auto view = fixture.make(*controller);
    view->adjustSize();
    // Takes the larger width and the larger height: 300x200 with a hint of 320x180 gives 320x200.
    const QSize size = view->size().expandedTo(view->sizeHint());
    view->resize(size);
    QPixmap image(size * kScale);
    // The pixmap has twice the view's pixels each way, 640x400 for 320x200. With this ratio set,
    // the view paints in its own units and still fills the picture instead of a quarter of it.
    image.setDevicePixelRatio(kScale);
    // A new pixmap's content is undefined; clearing it leaves whatever the view does not paint
    // transparent.
    image.fill(Qt::transparent);
    view->render(&image);
    expect(!image.isNull() && !size.isEmpty(),
           std::string("The ") + fixture.what + " preview must draw something");
    expect(image.save(QString::fromStdString(path), "PNG"),
           std::string("The ") + fixture.what + " preview must be written as a PNG to " + path);
    run.pass(std::string(fixture.what) + " preview rendered");
    return;
  }
  throw SelfTestFailure("Unknown preview option " + option);
}

}  // namespace quedra::selftest
