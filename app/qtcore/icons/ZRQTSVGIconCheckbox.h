#pragma once

// A check box shown as an SVG icon drawn in the colour of its state and
// check state (the indicator itself is hidden). GUI thread only.

#include <QCheckBox>

class ZRQTEventFilter;
class ZRQTSVGIconDescription;

class ZRQTSVGIconCheckbox : public QCheckBox
{
    Q_OBJECT

public:
    explicit ZRQTSVGIconCheckbox(QWidget* parent = nullptr);
    ~ZRQTSVGIconCheckbox() override;

    void setIconDescription(const ZRQTSVGIconDescription& description);
    void setIconSize(const QSize& size);
    // Partially checked is ignored.
    void setCheckState(Qt::CheckState state);

    virtual void setEnabled(bool enabled);
    virtual void setDisabled(bool disabled);

protected:
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void handleEvent(QEvent* event);
    void refreshIcon(int iconState);
    int restingIconState() const;

    ZRQTEventFilter* mEventFilter = nullptr;
    ZRQTSVGIconDescription* mDescription = nullptr;
};
