#pragma once
// Answers the dialogs service in place of a user: each request is recorded
// and handed to the test's answer function. A modal form is shown (without a
// nested loop), the answer acts on it as a user would, and the form's result
// is what the modal run returns.
#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

#include "platform/dialogs/Dialogs.h"

class DialogScript {
 public:
  // Acts on a shown modal form, e.g. clicks one of its buttons.
  using FormAction = std::function<void(QDialog& form)>;
  // Answers a message box or picker.
  using Answer = std::function<platform::DialogAnswer(const platform::DialogRequest&)>;

  DialogScript() {
    platform::SetDialogHandler(
        [this](const platform::DialogRequest& r) -> std::optional<platform::DialogAnswer> {
          requests.push_back(r);
          if (r.kind == platform::DialogRequest::kModalForm) {
            auto* form = static_cast<QDialog*>(r.form);
            form->setResult(0);
            form->show();
            if (formAction) formAction(*form);
            const int result = form->result();
            form->hide();
            return platform::DialogAnswer{result, {}};
          }
          if (answer) return answer(r);
          return platform::DialogAnswer{platform::IDOK, {}};
        });
  }
  ~DialogScript() { platform::SetDialogHandler(nullptr); }
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

  // The requests of one kind, in order.
  std::vector<platform::DialogRequest> Of(platform::DialogRequest::Kind kind) const {
    std::vector<platform::DialogRequest> out;
    for (const auto& r : requests)
      if (r.kind == kind) out.push_back(r);
    return out;
  }

  FormAction formAction;
  Answer answer;
  std::vector<platform::DialogRequest> requests;
};
