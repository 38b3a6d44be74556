// The front end's pictures and widget sounds: one BMP per resource id the shell screens use
// ("res<id>.bmp"; flat bevelled boxes in the shell's greens and greys, highlighted brighter and
// pressed darker, hot zones as frames over a transparent black inside), the shell's backdrop
// "backgrnd.bmp", the widget sounds and a short clip for an animated button.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace content {

// A picture of 0x00RRGGBB words, top row first.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// 0x00RRGGBB.
constexpr uint32_t PictureRgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
// Fills x0..x1-1, y0..y1-1 (cut to the picture) with the colour.
void PictureFill(RgbPicture& picture, int x0, int y0, int x1, int y1, uint32_t colour);

// A picture of one colour.
RgbPicture BlankPicture(int width, int height, uint32_t colour);
// Writes the bytes to the path, making its directories; false (with the error) when it cannot.
bool WriteBytesFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// The picture as a BMP of 1, 8 or 24 bits (1 and 8 take their colour table from the picture's
// own colours, which must fit); empty when it cannot be written at that depth.
std::vector<uint8_t> BmpBytes(const RgbPicture& picture, int bitCount);

enum class ShellPictureKind { Normal, Highlighted, Pressed, HotHighlighted, HotPressed, Slider };
enum class ShellPictureGlyph { None, Up, Down, Left, Right };
struct ShellPictureSpec {
    int id;
    int width;
    int height;
    ShellPictureKind kind;
    ShellPictureGlyph glyph;
};
// Every resource picture, one a line.
const std::vector<ShellPictureSpec>& ShellPictureTable();
RgbPicture ShellPicture(const ShellPictureSpec& spec);
// The 640 x 480 shell backdrop.
RgbPicture ShellBackdropPicture();
// The animated button's clip, "movie\shellbtn.avi": 64 x 48, 8 frames.
constexpr const char* kShellButtonClip = "movie\\shellbtn.avi";
constexpr int kShellButtonClipFrames = 8;
std::vector<uint8_t> ShellButtonClipBytes();

// The network dialogs' 640 x 480 backdrops: "multipc" and "multipj" (the staging room, creating
// and joining machine), "multipe" and "multipeh" (the in-game dialog, the host's).
RgbPicture NetDialogBackdrop(const std::string& stem);
// A 12 x 12 status picture with its letter: "host", "mute", "ready", "waiting", "dmatch",
// "chicken", "king", "stratgy", "yes", "no", "private".
RgbPicture NetStatusPicture(const std::string& stem);

// The staging room's vehicle preview, a still of the vehicle's class: 144 x 112, the craft's
// outline over dark ground and its name as the caption ("TANK").
RgbPicture VehiclePreviewPicture(const char* caption);

// The multiplayer screens' 640 x 480 backdrops: "multip1" (the connection set-up on TCP/IP LAN
// and IPX), "multip1a" (Null Modem), "multip1b" (Modem), "multip1c" (Internet), each with the
// panels of its kind's controls and a caption naming it, and "multi2" (the rooms and games lobby).
RgbPicture MultiplayerBackdrop(const std::string& stem);

// The resource pictures, "backgrnd.bmp" and the sounds "cornron.wav", "cornrclk.wav" and
// "arrowclk.wav" (with the multiplayer screens' "multion.wav" and "multiclk.wav") go into the
// archive's pack; the clip beside the other movies.
bool WriteShellPictures(const std::string& dir, std::string* error);

}  // namespace content
