#include "Quedra/ui/SettingsView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QVBoxLayout>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/windows/NavigationStore.hpp"

namespace quedra {

SettingsView::SettingsView(Controller& controller, NavigationStore& navigation, QWidget* parent)
    : QWidget(parent), controller_(controller), navigation_(navigation) {
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setObjectName(kSidebarSplitName);
  split->setChildrenCollapsible(true);

  sidebar_ = new QListWidget(split);
  for (WindowPage page : kSidebarPages) sidebar_->addItem(QString::fromUtf8(pageTitle(page).data()));
  sidebar_->setMinimumWidth(150);
  sidebar_->setMaximumWidth(220);

  auto* page = new QWidget(split);
  auto* pageLayout = new QVBoxLayout(page);
  pageTitle_ = new QLabel(page);
  QFont font = pageTitle_->font();
  font.setPointSizeF(font.pointSizeF() * 1.6);
  font.setBold(true);
  pageTitle_->setFont(font);
  pageLayout->addWidget(pageTitle_);
  pageLayout->addStretch();
  split->setStretchFactor(1, 1);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(split);

  connect(sidebar_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row < 0 || row >= static_cast<int>(kSidebarPages.size())) return;
    const WindowPage chosen = kSidebarPages[static_cast<std::size_t>(row)];
    if (chosen != navigation_.page()) navigation_.page.set(chosen);
  });
  subscription_ = navigation_.page.subscribe([this](const WindowPage&) {
    showPage();
    controller_.updateMemorySampling();
  });
}

SettingsView::~SettingsView() { navigation_.page.unsubscribe(subscription_); }

void SettingsView::showPage() {
  const WindowPage current = navigation_.page();
  for (std::size_t row = 0; row < kSidebarPages.size(); ++row)
    if (kSidebarPages[row] == current && sidebar_->currentRow() != static_cast<int>(row))
      sidebar_->setCurrentRow(static_cast<int>(row));
  pageTitle_->setText(QString::fromUtf8(pageTitle(current).data()));
}

QString SettingsView::pageTitleShown() const { return pageTitle_->text(); }

bool SettingsView::toggleSidebar(QWidget* root) {
  if (!root) return false;
  auto* split = root->findChild<QSplitter*>(kSidebarSplitName);
  if (!split || split->count() < 2) return false;
  QWidget* sidebar = split->widget(0);
  sidebar->setHidden(!sidebar->isHidden());
  return true;
}

}  // namespace quedra
