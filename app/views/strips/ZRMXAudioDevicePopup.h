#pragma once

// The device button of a channel strip and of an output strip: a rounded
// panel with the input's icon on a coloured square at the left and the
// device name with a drop-down arrow on a wide name button. It only reports
// the clicks; what they do is its owner's choice. The icon position is a
// two-page stack (icon, remove button); once locked it stays on the icon.
// GUI thread only.

#include <QColor>
#include <QMetaObject>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>

namespace Ui
{
class ZRMXAudioDevicePopup;
}
class QStackedWidget;
class ZRMXPopoverButton;
class ZRQTSVGIconButton;
class ZRQTSVGIconDescription;

class ZRMXAudioDevicePopup : public QWidget
{
    Q_OBJECT

public:
    explicit ZRMXAudioDevicePopup(QWidget* parent = nullptr);
    ~ZRMXAudioDevicePopup() override;

    // A name that differs from the stored one goes to the name button, which
    // elides what does not fit; the click forwarding is held back meanwhile.
    void setName(const QString& name);
    QString name() const { return mName; }

    // The anchor of the owner's popover.
    ZRMXPopoverButton* nameButton() const;
    ZRQTSVGIconButton* iconButton() const;
    ZRQTSVGIconButton* removeButton() const;
    QStackedWidget* stackedWidget() const;

    // The icon drawn from the description at the size, centred on a rounded
    // square of the colour.
    void setIcon(const ZRQTSVGIconDescription& description, const QColor& color, const QSize& size);
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return mBackgroundColor; }
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter for the name.
    void setNameAlignment(int alignment);

    // Locks the stack to the icon page for good (no fading either).
    void disableRemoveButton();
    bool isLocked() const { return mLocked; }
    // Shows the remove page or the icon page, unless locked.
    void setHoverPage(bool showRemovePage, bool fade);

signals:
    void nameButtonClicked();
    void inputIconButtonClicked();
    void removeButtonClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void connectNameButton();

    std::unique_ptr<Ui::ZRMXAudioDevicePopup> mUi;
    QString mName;
    QMetaObject::Connection mNameButtonConnection;
    bool mLocked = false;
    QColor mBackgroundColor;
};
