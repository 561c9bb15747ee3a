// The list of nodes for the web view, asked of the doors off the server's thread (a door
// that does not answer holds a survey up to a second), one survey at a time for every
// page that asks meanwhile.
#pragma once

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/host/watch/WatchFolder.h"
#include "tools/doorwatch/NodeList.h"

namespace doorwatch::web {

class Surveys {
  public:
    using Done = std::function<void(std::shared_ptr<const Survey>)>;

    Surveys(boost::asio::io_context& io, std::vector<pc::host::WatchPlace> places, uid_t watcher)
        : io_(io), places_(std::move(places)), watcher_(watcher) {}
    ~Surveys();
    Surveys(const Surveys&) = delete;
    Surveys& operator=(const Surveys&) = delete;

    // done runs on the server's thread with a survey begun after this call.
    void Ask(Done done);

  private:
    void Start();
    void Finished(std::shared_ptr<const Survey> survey);

    boost::asio::io_context& io_;
    const std::vector<pc::host::WatchPlace> places_;
    const uid_t watcher_;
    std::thread thread_;
    bool running_ = false;
    std::vector<Done> waiting_;  // for the survey running now
    std::vector<Done> next_;     // for the one after it
};

}  // namespace doorwatch::web
