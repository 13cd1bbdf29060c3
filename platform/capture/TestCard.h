#pragma once
// The simulated camera's picture: a test card with colour bars, a grid,
// concentric rings, a diagonal, a large size label and lines of fine print,
// so zoom, rotation, mirroring and colour effects all show. Any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::capture {

// Draws the card at width x height as top-down BGR24 rows.
std::vector<uint8_t> RenderTestCard(int width, int height);

// Encodes top-down BGR24 rows as a baseline JPEG with 4:2:2 chroma
// (the layout UVC cameras send). Empty on failure.
std::vector<uint8_t> EncodeJpeg422(const uint8_t* bgr, int width, int height, int quality);

// The card as one MJPEG frame / as YUYV rows, made once per size per process
// and shared afterwards (a 3264x2448 card takes a while to draw and encode).
std::shared_ptr<const std::vector<uint8_t>> TestCardMjpeg(int width, int height);
std::shared_ptr<const std::vector<uint8_t>> TestCardYuyv(int width, int height);

// The MJPEG card kept as "card-WxH.jpg" in a simulated camera's folder, so a
// camera streams at once, as a real one does, instead of drawing and encoding
// its card at every start of every process. Made and stored when missing or
// unreadable; a folder that cannot be written still gets the card.
std::shared_ptr<const std::vector<uint8_t>> StoredTestCardMjpeg(const std::string& folder, int width,
                                                                int height);

}  // namespace platform::capture
