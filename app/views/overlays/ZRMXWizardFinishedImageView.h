#pragma once

// The picture of the wizard-finished overlay ("MissionComplete", the "@2x"
// file above pixel ratio 1), painted centred into the whole widget. The
// picture is loaded at the first paint and kept; it is loaded again only when
// the widget's pixel ratio crosses 1 (the window moved to a screen of the
// other density). GUI thread only.

#include <QWidget>

#include <memory>

class QIcon;

class ZRMXWizardFinishedImageView : public QWidget
{
    Q_OBJECT

public:
    explicit ZRMXWizardFinishedImageView(QWidget* parent = nullptr);
    ~ZRMXWizardFinishedImageView() override;

    // A test seam: called with the file path each time a picture is loaded
    // (null: nothing is called).
    using PictureLoadObserver = void (*)(const QString& path);
    static void setPictureLoadObserver(PictureLoadObserver observer);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<QIcon> mPicture;
    bool mPictureIsHighResolution = false;
};
