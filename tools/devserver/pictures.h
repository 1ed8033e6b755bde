// Pictures the object store serves, drawn on request: emoji from the system's
// colour emoji font, stand-in photos for event pictures, organization avatars.
#pragma once

#include <optional>
#include <string>

namespace devserver {

enum class PictureFormat { png, jpeg, webp };

struct Picture {
  std::string contentType;
  std::string bytes;
};

// Makes the font file known to fontconfig even where its configuration does not
// list it. Returns false when the file is missing.
bool useEmojiFont(const std::string& path);

// One emoji sequence (UTF-8) drawn edge to edge on a transparent square;
// nullopt when the emoji font has no picture for it.
std::optional<Picture> drawEmoji(const std::string& text, int size, PictureFormat format);

// A stand-in photo whose colours follow from `seed`, with `label` written on it.
Picture drawPhoto(const std::string& seed, const std::string& label, int width, int height,
                  PictureFormat format);

Picture drawAvatar(const std::string& name, int size);

}  // namespace devserver
