// Another application's window for the desktop tests: a text field and a button, with the
// one named by the first argument ("field" or "button") focused. Prints
// "text:<field text>" after every change of the field. Ends after two minutes at most, so
// a test that dies never leaves it behind.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Quedra test window");
  auto* layout = new QVBoxLayout(&window);
  auto* field = new QLineEdit(&window);
  field->setAccessibleName("field");
  auto* button = new QPushButton("Press", &window);
  layout->addWidget(field);
  layout->addWidget(button);
  QObject::connect(field, &QLineEdit::textChanged, [](const QString& text) {
    std::printf("text:%s\n", text.toUtf8().constData());
    std::fflush(stdout);
  });
  window.resize(400, 120);
  window.show();
  window.activateWindow();
  QWidget* focused = argc > 1 && std::strcmp(argv[1], "button") == 0 ? static_cast<QWidget*>(button) : field;
  focused->setFocus();
  QTimer::singleShot(120000, &app, &QApplication::quit);
  return app.exec();
}
