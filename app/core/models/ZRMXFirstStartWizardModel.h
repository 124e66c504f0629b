#pragma once

// What the first-start wizard works on: the same channel list and local
// output models as the main model's. GUI thread.

#include <memory>

class OutputModel;
class ZRMXChannelListModel;

class ZRMXFirstStartWizardModel
{
public:
    void setChannelListModel(std::shared_ptr<ZRMXChannelListModel> model) { mChannelListModel = std::move(model); }
    void setLocalOutputModel(std::shared_ptr<OutputModel> model) { mLocalOutputModel = std::move(model); }
    std::shared_ptr<ZRMXChannelListModel> channelListModel() const { return mChannelListModel; }
    std::shared_ptr<OutputModel> localOutputModel() const { return mLocalOutputModel; }

private:
    std::shared_ptr<OutputModel> mLocalOutputModel;
    std::shared_ptr<ZRMXChannelListModel> mChannelListModel;
};
