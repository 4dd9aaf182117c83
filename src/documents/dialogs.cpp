#include "documents/dialogs.h"

#include <future>
#include <memory>
#include <utility>

namespace qelvo::documents {

DialogReply::DialogReply(DialogReply&& other) noexcept
    : deliver_(std::exchange(other.deliver_, nullptr)) {}

DialogReply::~DialogReply() {
  if (deliver_) deliver_(std::nullopt);
}

void DialogReply::answer(DialogAnswer answer) {
  if (auto deliver = std::exchange(deliver_, nullptr)) deliver(std::move(answer));
}

namespace {

// Posts `show` (given the reply) to the main thread and waits for the reply to deliver.
template <class Show>
std::expected<DialogAnswer, std::string> show_and_wait(const PostToMain& post, Show show) {
  auto promise = std::make_shared<std::promise<std::optional<DialogAnswer>>>();
  auto answered = promise->get_future();
  // Shared, because the posted function must be copyable. Should the function be destroyed
  // without running, this reply goes with it and delivers "gone".
  auto reply = std::make_shared<DialogReply>(
      [promise](std::optional<DialogAnswer> answer) { promise->set_value(std::move(answer)); });
  post([reply, show = std::move(show)]() mutable { show(std::move(*reply)); });
  reply.reset();
  std::optional<DialogAnswer> answer = answered.get();
  if (!answer) return std::unexpected(std::string(kChannelClosed));
  return std::move(*answer);
}

}  // namespace

std::expected<DialogAnswer, std::string> MainThreadDialogs::save(const SaveDialogOptions& options) {
  return show_and_wait(
      post_, [this, options](DialogReply reply) { native_.show_save(options, std::move(reply)); });
}

std::expected<DialogAnswer, std::string> MainThreadDialogs::open(const OpenDialogOptions& options) {
  return show_and_wait(
      post_, [this, options](DialogReply reply) { native_.show_open(options, std::move(reply)); });
}

}  // namespace qelvo::documents
