#include "Quedra/ui/SettingsView.hpp"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/MemorySampler.hpp"
#include "Quedra/ui/Brand.hpp"
#include "Quedra/ui/HistoryView.hpp"
#include "Quedra/ui/HomeView.hpp"
#include "Quedra/ui/ModelsView.hpp"
#include "Quedra/ui/PageFrame.hpp"
#include "Quedra/ui/SettingsCardsView.hpp"
#include "Quedra/ui/StatsView.hpp"
#include "Quedra/ui/Symbols.hpp"
#include "Quedra/ui/VocabularyView.hpp"

namespace quedra {
namespace {

// The sidebar's rows: page and system symbol, in the sidebar's order.
struct Row {
  WindowPage page;
  const char* symbol;
};
constexpr Row kRows[] = {
    {WindowPage::home, "house"},
    {WindowPage::history, "clock.arrow.circlepath"},
    {WindowPage::stats, "chart.bar"},
    {WindowPage::models, "square.3.layers.3d"},
    {WindowPage::vocabulary, "text.badge.plus"},
    {WindowPage::settings, "gearshape"},
};

int rowOf(WindowPage page) {
  for (int row = 0; row < static_cast<int>(std::size(kRows)); ++row)
    if (kRows[row].page == page) return row;
  return 0;
}

// The pages another part of the application draws: their title for now.
QWidget* titleOnlyPage(WindowPage page) {
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Brand::label(QString::fromUtf8(pageTitle(page).data()), Brand::WindowType::pageTitle()));
  return new PageFrame(content);
}

}  // namespace

SettingsView::SettingsView(Controller& controller, NavigationStore& navigation, QWidget* parent)
    : QWidget(parent), controller_(controller), navigation_(navigation) {
  setObjectName("brandRoot");
  setAttribute(Qt::WA_StyledBackground);
  qApp->installEventFilter(this);
  setFont(Brand::WindowType::body());
  split_ = new QSplitter(Qt::Horizontal, this);
  split_->setObjectName(kSidebarSplitName);
  split_->setChildrenCollapsible(false);
  split_->setHandleWidth(1);

  sidebar_ = new QListWidget(split_);
  sidebar_->setObjectName("sidebar");
  sidebar_->setFont(Brand::WindowType::body());
  sidebar_->setIconSize(QSize(16, 16));
  sidebar_->setSpacing(1);
  for (const Row& row : kRows) sidebar_->addItem(QString::fromUtf8(pageTitle(row.page).data()));
  sidebar_->setMinimumWidth(kSidebarMinimumWidth);
  sidebar_->setMaximumWidth(kSidebarMaximumWidth);
  sidebar_->setContentsMargins(8, 8, 8, 8);

  detail_ = new QWidget(split_);
  detail_->setObjectName("brandCanvas");
  detail_->setAttribute(Qt::WA_StyledBackground);
  auto* detailLayout = new QVBoxLayout(detail_);
  detailLayout->setContentsMargins(0, 0, 0, 0);
  split_->setStretchFactor(0, 0);
  split_->setStretchFactor(1, 1);
  split_->setSizes({kSidebarMinimumWidth, 10000});

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(split_);

  // Outside the sidebar, so that it stays to bring a hidden sidebar back.
  sidebarToggle_ = new QToolButton(this);
  sidebarToggle_->setObjectName("sidebarToggle");
  sidebarToggle_->setAutoRaise(true);
  sidebarToggle_->setIconSize(QSize(16, 16));
  sidebarToggle_->setGeometry(8, (kTopBand - 28) / 2, 28, 28);
  sidebarToggle_->raise();
  connect(sidebarToggle_, &QToolButton::clicked, this, [this] { setSidebarHidden(!sidebar_->isHidden()); });

  applyAppearance();
  shown_ = navigation_.page();
  showPage(shown_);

  // A click on empty space leaves no row current; the selection is required, so the
  // current page's row is chosen again.
  connect(sidebar_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row < 0 || row >= static_cast<int>(std::size(kRows))) {
      sidebar_->setCurrentRow(rowOf(navigation_.page()));
      return;
    }
    if (kRows[row].page != navigation_.page()) navigation_.page.set(kRows[row].page);
  });
  subscription_ = navigation_.page.subscribe([this](const WindowPage& page) {
    // The store announces every assignment, also of the page already shown.
    if (page == shown_) return;
    shown_ = page;
    showPage(page);
    controller_.memory().update();
  });
}

SettingsView::~SettingsView() { navigation_.page.unsubscribe(subscription_); }

void SettingsView::showPage(WindowPage page) {
  if (sidebar_->currentRow() != rowOf(page)) sidebar_->setCurrentRow(rowOf(page));
  drawSidebarSymbols();
  if (pageView_) {
    // Deleted later, as the page may be the one asking for the change; it stays a child
    // until then, so that it goes with the window and never outlives the controller.
    detail_->layout()->removeWidget(pageView_);
    pageView_->hide();
    pageView_->deleteLater();
  }
  pageView_ = makePage(page);
  detail_->layout()->addWidget(pageView_);
}

QWidget* SettingsView::makePage(WindowPage page) {
  switch (page) {
    case WindowPage::home:
      return new HomeView(controller_, controller_.history(), navigation_);
    case WindowPage::models:
      return new ModelsView(controller_);
    case WindowPage::settings:
      return new SettingsCardsView(controller_);
    case WindowPage::history:
      return new HistoryView(controller_.history());
    case WindowPage::stats:
      return new StatsView(controller_.stats(), controller_.typingSpeed());
    case WindowPage::vocabulary:
      if (const auto& store = controller_.vocabulary()) return new VocabularyView(*store);
      break;
  }
  return titleOnlyPage(page);
}

QString SettingsView::pageTitleShown() const {
  const auto* title = pageView_ ? pageView_->findChild<QLabel*>() : nullptr;
  return title ? title->text() : QString();
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event) {
  // Widgets styled by a style sheet carry palettes of their own, so the change reaches
  // only the application object.
  if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !applyingAppearance_ &&
      Brand::isDark(QApplication::palette()) != dark_) {
    // The page stays as it is, so that an edit in progress survives; it draws its symbols
    // in the new appearance when next shown.
    applyAppearance();
  }
  return QWidget::eventFilter(watched, event);
}

void SettingsView::applyAppearance() {
  applyingAppearance_ = true;
  dark_ = Brand::isDark(QApplication::palette());
  setStyleSheet(Brand::styleSheet(dark_));
  drawSidebarSymbols();
  applyingAppearance_ = false;
}

void SettingsView::drawSidebarToggle() {
  const QString name = sidebar_->isHidden() ? "Show Sidebar" : "Hide Sidebar";
  sidebarToggle_->setAccessibleName(name);
  sidebarToggle_->setToolTip(name);
  sidebarToggle_->setIcon(QIcon(symbol("sidebar.left", Brand::Swatch::muted.color(dark_), 16)));
}

void SettingsView::drawSidebarSymbols() {
  drawSidebarToggle();
  for (int row = 0; row < sidebar_->count(); ++row) {
    const bool selected = kRows[row].page == navigation_.page();
    const auto& swatch = selected ? Brand::Swatch::ink : Brand::Swatch::muted;
    sidebar_->item(row)->setIcon(QIcon(symbol(kRows[row].symbol, swatch.color(dark_), 16)));
  }
}

bool SettingsView::toggleSidebar(QWidget* root) {
  auto* view = dynamic_cast<SettingsView*>(root);
  if (!view && root) view = root->findChild<SettingsView*>();
  if (!view) return false;
  view->setSidebarHidden(!view->sidebar_->isHidden());
  return true;
}

void SettingsView::setSidebarHidden(bool hidden) {
  sidebar_->setHidden(hidden);
  // The page keeps clear of the toggle that is left in the band.
  detail_->layout()->setContentsMargins(0, hidden ? kTopBand : 0, 0, 0);
  drawSidebarToggle();
}

}  // namespace quedra
