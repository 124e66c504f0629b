#pragma once

// The program's drop-down chooser: a push button that shows the current
// item's text and opens a menu of all items, the current one checked. The
// menu is built lazily: adding items marks it outdated and the next press
// rebuilds it. Ampersands in texts show as themselves (no mnemonics). GUI
// thread only.

#include <QIcon>
#include <QPushButton>
#include <QVariant>
#include <memory>
#include <vector>

class QMenu;

class ZRMXComboBox : public QPushButton
{
    Q_OBJECT

public:
    explicit ZRMXComboBox(QWidget* parent = nullptr);
    ~ZRMXComboBox() override;

    void addItem(const QString& text, const QVariant& data = QVariant());
    // Invalid outside 0 to count - 1.
    QVariant itemData(int index) const;
    int count() const { return static_cast<int>(mItems.size()); }

    int currentIndex() const { return mCurrentIndex; }
    // Shows the item on the button and checks it in the menu; other indexes
    // change nothing. Never announced.
    void setCurrentIndex(int index);

    QMenu* menu() const { return mMenu.get(); }

signals:
    // The user picked an item in the menu, also the current one again.
    void currentIndexChanged(int index);

public slots:
    void onButtonPressed();
    void onActionClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Item
    {
        QIcon icon;
        QString text;
        QVariant data;
        bool separator = false;
        bool enabled = true;
    };

    void addItem(const Item& item);
    void rebuildMenu();

    std::vector<Item> mItems;
    int mCurrentIndex = -1;
    bool mMenuOutdated = false;
    bool mHasIcons = false;
    std::unique_ptr<QMenu> mMenu;
};
