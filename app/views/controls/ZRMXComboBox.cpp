/*
 * A push button that acts as a combo box: items are kept in mItems, and the button's menu is
 * rebuilt from them only when a press finds it outdated. Each menu action carries its item's
 * index, so a picked action sets the current index, updates the button's text, icon and checks,
 * then emits currentIndexChanged.
 */
#include "ZRMXComboBox.h"

#include "ZRMXStyle.h"
#include "ZRQTSafeConnect.h"

#include <QAction>
#include <QEvent>
#include <QMenu>

namespace
{

// Shows "&" itself instead of making a mnemonic of the next letter.
QString WithLiteralAmpersands(QString text)
{
    // For example, "Mic & PC" becomes "Mic && PC".
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

ZRMXComboBox::ZRMXComboBox(QWidget* parent) : QPushButton(parent), mMenu(std::make_unique<QMenu>())
{
    // Before the menu is attached: a press rebuilds the menu before the push
    // button pops it up.
    ZRQTSafeConnect::connect(this, SIGNAL(pressed()), this, SLOT(onButtonPressed()));
    ZRMXStyle::applyMenuStyle(mMenu.get(), true, false);
    setMenu(mMenu.get());
    // The filter sees the menu's Show event, where the menu takes the button's width.
    mMenu->installEventFilter(this);
    setFocusPolicy(Qt::ClickFocus);
}

ZRMXComboBox::~ZRMXComboBox()
{
    // The menu is detached from the button and its filter removed before it is destroyed.
    mMenu->removeEventFilter(this);
    setMenu(nullptr);
    mMenu.reset();
    mItems.clear();
}

void ZRMXComboBox::addItem(const QString& text, const QVariant& data)
{
    addItem(Item{QIcon(), text, data, false, true});
}

void ZRMXComboBox::addItem(const Item& item)
{
    mItems.push_back(item);
    // Added items appear only after the next press rebuilds the menu.
    mMenuOutdated = true;
    // The first item with an icon switches the menu's style once; later icons change nothing.
    if (!item.icon.isNull() && !mHasIcons)
    {
        mHasIcons = true;
        ZRMXStyle::applyMenuStyle(mMenu.get(), true, true);
    }
}

QVariant ZRMXComboBox::itemData(int index) const
{
    if (index < 0 || index >= count())
        return QVariant();
    return mItems[static_cast<size_t>(index)].data;
}

void ZRMXComboBox::setCurrentIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    mCurrentIndex = index;
    const Item& item = mItems[static_cast<size_t>(index)];
    setText(WithLiteralAmpersands(item.text));
    setIcon(item.icon);
    // Every item, separators included, adds one action, so an action's position equals its item's
    // index; separators are not checkable and are skipped.
    const QList<QAction*> actions = mMenu->actions();
    for (int position = 0; position < actions.size(); ++position)
        if (actions[position]->isCheckable())
            actions[position]->setChecked(position == index);
}

void ZRMXComboBox::onButtonPressed()
{
    if (!mMenuOutdated)
        return;
    rebuildMenu();
    mMenuOutdated = false;
}

void ZRMXComboBox::rebuildMenu()
{
    mMenu->clear();
    for (size_t i = 0; i < mItems.size(); ++i)
    {
        const Item& item = mItems[i];
        if (item.separator)
        {
            mMenu->addSeparator();
            continue;
        }
        auto* action = new QAction(item.icon, WithLiteralAmpersands(item.text), this);
        action->setEnabled(item.enabled);
        action->setData(static_cast<int>(i));
        action->setCheckable(true);
        action->setChecked(static_cast<int>(i) == mCurrentIndex);
        ZRQTSafeConnect::connect(action, &QAction::triggered, this, &ZRMXComboBox::onActionClicked);
        mMenu->addAction(action);
    }
}

void ZRMXComboBox::onActionClicked()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (action == nullptr)
        return;
    const int index = action->data().toInt();
    if (index < 0 || index >= count())
        return;
    setCurrentIndex(index);
    // Only a pick from the menu emits; setCurrentIndex alone does not.
    emit currentIndexChanged(index);
}

bool ZRMXComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mMenu.get() && event->type() == QEvent::Show)
    {
        mMenu->setMinimumWidth(width());
        ZRMXStyle::applyMenuStyle(mMenu.get(), true, mHasIcons);
        return true;
    }
    return QPushButton::eventFilter(watched, event);
}

void ZRMXComboBox::hideEvent(QHideEvent* event)
{
    QPushButton::hideEvent(event);
    // An open menu is hidden along with its button; a failed call is only logged.
    if (mMenu != nullptr && mMenu->isVisible() && !QMetaObject::invokeMethod(mMenu.get(), "hide", Qt::DirectConnection))
        ZRQTSafeConnect::LogQString(QStringLiteral("SafeInvoke failed: ") + QStringLiteral("hide"));
}
