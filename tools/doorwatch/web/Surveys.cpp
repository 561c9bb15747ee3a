// One survey thread at a time.
#include "tools/doorwatch/web/Surveys.h"

#include <boost/asio/post.hpp>

namespace doorwatch::web {

namespace {

constexpr int kQueryMs = 1000;

}  // namespace

Surveys::~Surveys() {
    if (thread_.joinable()) thread_.join();
}

void Surveys::Ask(Done done) {
    // One already running may have read the folders before this was asked.
    (running_ ? next_ : waiting_).push_back(std::move(done));
    if (!running_) Start();
}

void Surveys::Start() {
    if (thread_.joinable()) thread_.join();
    running_ = true;
    thread_ = std::thread([this] {
        auto survey = std::make_shared<const Survey>(FindNodes(places_, watcher_, kQueryMs));
        boost::asio::post(io_, [this, survey] { Finished(survey); });
    });
}

void Surveys::Finished(std::shared_ptr<const Survey> survey) {
    running_ = false;
    std::vector<Done> done;
    done.swap(waiting_);
    waiting_.swap(next_);
    if (!waiting_.empty()) Start();
    for (Done& d : done) d(survey);
}

}  // namespace doorwatch::web
