/*
 * Holds the UI texts as global strings and fills them from one constant table with a column per
 * language. kRows ties each string to its three literals, and a row's position gives the entry
 * number that Entry and kCommonEntries use. SetLanguage copies one column into the strings and
 * remembers it in currentLanguage; a repeated call for the same language refreshes the common
 * entries alone. InitLanguageTexts and FreeLanguageTexts empty the strings and put currentLanguage
 * back to -1, which makes the next SetLanguage fill the whole table. The strings have no lock;
 * only currentLanguage is atomic.
 */
#include "ui/Languages.h"

#include <atomic>

namespace LanguageTexts {
// The definitions run in entry-number order, like kRows and the header. Their order has no effect
// at run time, since kRows reaches each string by address. A new text needs a definition here, an
// extern in the header, a row and a higher kLanguageTextCount.
std::u16string Dynamic;
std::u16string Static;
// The Chinese texts of this entry and some others have spaces between the characters; they are
// part of the text, so a comparison must include them.
std::u16string Brightnes;
std::u16string Contrast;
std::u16string Saturation;
std::u16string AE;
std::u16string AutoFocus;
std::u16string Effect;
std::u16string Nagative;
std::u16string Mono;
std::u16string Mirror;
std::u16string Mode;
std::u16string Zoom;
std::u16string Draw;
std::u16string Text;
std::u16string Setup;
// Ends in \r\n in each language, so whatever is appended starts on a new line.
std::u16string DrawHasBeenSavedTo;
std::u16string PhotoHasBeenSavedTo;
std::u16string SearchingDevice19;
std::u16string ConnectionTimeout20;
std::u16string CantFindSubCamera;
std::u16string Notice22;
// The tabs at both ends belong to the text in each language.
std::u16string PleaseInstallTheSoftwareCorrectly23;
std::u16string DeviceIsNotFound;
std::u16string ResolutionTooLowFor16Windows;
// The Traditional Chinese text equals that of SearchingDevice19, but the Simplified one speaks of
// looking for the auxiliary lens, so the two entries cannot be merged.
std::u16string SearchingDevice26;
// Identical to ConnectionTimeout20 in all three languages, yet a string of its own: a change to
// one row does not reach the other.
std::u16string ConnectionTimeout27;
std::u16string AuxiliaryCamera;
std::u16string Resolution;
std::u16string SearchingDevice30;
std::u16string Menu;
std::u16string Minimize;
std::u16string Board;
std::u16string Select34;
// English says "Select" for this and for Select34, but the Chinese texts differ: 移动 (move) there,
// 选择 (select) here. A mix-up shows only in Chinese.
std::u16string Select35;
std::u16string Pen36;
std::u16string Eraser;
std::u16string Rotate;
std::u16string Freeze;
std::u16string Unfreeze;
// A shortened English label; the Chinese texts equal those of DelayCapture.
std::u16string DelayCapt;
std::u16string SubCamera;
std::u16string Adjust;
std::u16string Hide;
std::u16string Expand;
std::u16string Compare;
// In Chinese this means leaving the comparison, 退出对比; Exit82 means leaving photo taking, and
// Exit149 is the plain exit.
std::u16string Exit47;
std::u16string SaveAs;
std::u16string Help;
std::u16string Language;
std::u16string Toolbox;
std::u16string ScreenRec;
std::u16string Feedback;
std::u16string About;
// Each of the three language names is written in its own language in every column. They are not in
// kCommonEntries, so they are assigned only on a language change.
std::u16string SimplifiedChinese;
std::u16string TraditionalChinese;
std::u16string English;
std::u16string QrScan;
std::u16string Spotlight;
std::u16string OCR;
std::u16string Quality;
std::u16string Device;
std::u16string Pixel;
// The sense here is a sharp picture (清晰); Clear111 is the one that means erasing (清除).
std::u16string Clear64;
std::u16string SuperClear;
// Holds a \r\n break in each language, so a one-line use has to replace it.
std::u16string ChangeWiFi;
// Same words as AppTitle, but not a common entry: it is assigned only when the language changes.
std::u16string RavenorOrbivue67;
std::u16string WiFiSetupWizard;
std::u16string NoUsbNetworkCardDetected;
std::u16string PleaseSelectTheWiFiFromTheList;
std::u16string Connect;
std::u16string Notice72;
// The English text has two \r\n breaks; the Chinese texts have none and depend on the label's word
// wrap.
std::u16string AbnormalConnection;
std::u16string Check74;
std::u16string Reconnect;
std::u16string Close;
std::u16string FreezeVideo;
std::u16string UnfreezeVideo;
std::u16string DelayCapture;
std::u16string SelectedTiming;
std::u16string Seconds;
std::u16string Exit82;
std::u16string ShootCountdown;
std::u16string OpenFiles;
std::u16string ClickAgainToReturn;
std::u16string InsertPhoto;
std::u16string OrImportPicturesLocally;
std::u16string AppTitle;
// The column picks the file, ending in _en, _cn or _tc: language 1 gives images\waiting_cn.png.
std::u16string WaitingPicture;
std::u16string ScanBackPicture;
std::u16string Ravenor;
std::u16string DisplayUpTo4Windows;
std::u16string CanBeLinked;
std::u16string CanNotBeLinked;
std::u16string Yes;
std::u16string No;
std::u16string ImageFile;
// The five factors from 1x to 16x read the same in each column but are still filled by the second
// loop of SetLanguage.
std::u16string OneX;
std::u16string TwoX;
std::u16string FourX;
std::u16string NineX;
std::u16string SixteenX;
std::u16string TurnLeft;
std::u16string TurnRight;
std::u16string ZoomIn;
std::u16string ZoomOut;
std::u16string Auto;
std::u16string OneToOneDisplay;
std::u16string Arrow;
// In Chinese 画笔, a brush, while Pen36 is 批注, to annotate; the English is "Pen" for both.
std::u16string Pen110;
std::u16string Clear111;
// Means opening a picture (打开图片) and labels a button of TFormDrawResult; OpenFiles is a separate
// entry about local files.
std::u16string OpenFile;
std::u16string Camera;
std::u16string Comparision;
// From here to SelfCheckSoftware143 the English column repeats the Simplified Chinese text, so
// languages 0 and 1 give the same words and only language 2 differs.
std::u16string SelfCheckTitle;
std::u16string SelfCheckDescription;
std::u16string SelfCheckChecking;
std::u16string SelfCheckWaiting;
std::u16string SelfCheckHardware119;
std::u16string SelfCheckHardwareOk;
std::u16string SelfCheckHardwareFault;
std::u16string SelfCheckGraphics122;
std::u16string SelfCheckGraphicsOk;
std::u16string SelfCheckGraphicsFault;
std::u16string SelfCheckCamera125;
std::u16string SelfCheckCameraOk;
std::u16string SelfCheckCameraFault;
std::u16string SelfCheckSoftware128;
std::u16string SelfCheckSoftwareOk;
std::u16string SelfCheckSoftwareFault;
std::u16string SelfCheckScan;
std::u16string SelfCheckFollow;
std::u16string SelfCheckHotline;
std::u16string SelfCheckDone;
std::u16string SelfCheckRestart;
std::u16string SelfCheckHardwareItem;
std::u16string SelfCheckGraphicsItem;
std::u16string SelfCheckCameraItem;
std::u16string SelfCheckSoftwareItem;
// Entries 140 to 143 repeat the texts of 119, 122, 125 and 128 in every language; each pair has to
// be changed together to stay alike.
std::u16string SelfCheckHardware140;
std::u16string SelfCheckGraphics141;
std::u16string SelfCheckCamera142;
std::u16string SelfCheckSoftware143;
std::u16string EnterTheBoard;
std::u16string DoYouWantToEnterTheBoard;
std::u16string OK;
std::u16string Cancel;
std::u16string OpenFolder;
std::u16string Exit149;
std::u16string Capture;
std::u16string Format;
std::u16string PictureFormatForThePhoto;
std::u16string Directory;
std::u16string PhotoStorageDirectory;
std::u16string VideoStorageDirectory;
std::u16string DrawingStorageDirectory;
std::u16string Default;
std::u16string Custom;
std::u16string Version;
std::u16string Manual;
std::u16string Error;
std::u16string NoCameraCanBeFound;
// Shorter in Chinese than Check74: 检测 against 故障检测, though both are "Check" in English.
std::u16string Check163;
// Differs from PleaseInstallTheSoftwareCorrectly23 in punctuation alone: a full-width exclamation
// mark and no space before the closing tab.
std::u16string PleaseInstallTheSoftwareCorrectly164;
std::u16string InvalidPhotoStorageDirectory;
std::u16string InvalidRecordStorageDirectory;
std::u16string Maximum16WindowsAllowed;
}  // namespace LanguageTexts

namespace {

using namespace LanguageTexts;

// One row of the table: the string to fill and what to fill it with. The rows hold just addresses
// of globals and literals, so the table is ready before any code runs.
struct LanguageRow {
  // Points at a global of LanguageTexts and is set in each row, so the loops below use it
  // unchecked.
  std::u16string* entry;
  // Indexed directly by the TUiLanguage value, so the column order must match that enum.
  const char16_t* text[3];  // English, Simplified Chinese, Traditional Chinese
};

// Every entry in table order, numbered 1..167 by position.
const LanguageRow kRows[kLanguageTextCount] = {
    {&Dynamic, u"Dynamic", u"动态-演示", u"動態-演示"},  // 1
    {&Static, u"Static", u"静态-超清", u"靜態-超清"},  // 2
    {&Brightnes, u"Brightnes", u"亮      度", u"亮      度"},  // 3
    {&Contrast, u"Contrast", u"对 比 度", u"對 比 度"},  // 4
    {&Saturation, u"Saturation", u"饱 和 度", u"飽 和 度"},  // 5
    {&AE, u"AE", u"自动曝光", u"自動曝光"},  // 6
    {&AutoFocus, u"AutoFocus", u"自动对焦", u"自動對焦"},  // 7
    {&Effect, u"Effect", u"图像特技", u"圖像特效"},  // 8
    {&Nagative, u"Nagative", u"负片", u"底片"},  // 9
    {&Mono, u"Mono", u"黑白", u"黑白"},  // 10
    {&Mirror, u"Mirror", u"镜像", u"鏡像"},  // 11
    {&Mode, u"Mode", u"情景模式", u"場景模式"},  // 12
    {&Zoom, u"Zoom", u"缩放", u"縮放"},  // 13
    {&Draw, u"Draw", u"绘图", u"註解"},  // 14
    {&Text, u"Text", u"文字", u"文字"},  // 15
    {&Setup, u"Setup", u"设置", u"設定"},  // 16
    {&DrawHasBeenSavedTo, u"Draw has been saved to:\r\n", u"绘图保存成功! 已经保存到:\r\n", u"註解保存成功，已經儲存到:\r\n"},  // 17
    {&PhotoHasBeenSavedTo, u"Photo has been saved to:\r\n", u"拍照保存成功! 已经保存到:\r\n", u"拍攝保存成功，已經儲存到:\r\n"},  // 18
    {&SearchingDevice19, u"Searching device......", u"正在查找设备......", u"正在尋找裝置......"},  // 19
    {&ConnectionTimeout20, u"Connection timeout. Please check whether the device is on", u"连接超时，请检查设备是否已连接", u"連接超時，請檢查裝置是否已開啟"},  // 20
    {&CantFindSubCamera, u"Can't find sub camera! ", u"没有找到辅助摄像头! ", u"沒有找到輔助攝像頭! "},  // 21
    {&Notice22, u"Notice", u"提示", u"提示"},  // 22
    {&PleaseInstallTheSoftwareCorrectly23, u"\tPlease install the software correctly! \t", u"\t请正确安装软件! \t", u"\t請正確安裝軟件! \t"},  // 23
    {&DeviceIsNotFound, u"\tDevice is not found, please contact the supplier!\t", u"\t没有找到设备，请联系供应商!\t", u"\t找不到裝置，請聯絡供應商!\t"},  // 24
    {&ResolutionTooLowFor16Windows, u"Sorry! The resolution is too low to open 16 windows! ", u"抱歉! 分辨率太低，无法打开16个窗口! ", u"抱歉! 解析度太低，無法開啟16個視窗! "},  // 25
    {&SearchingDevice26, u"Searching device.......", u"正在寻找辅助镜头", u"正在尋找裝置......"},  // 26
    {&ConnectionTimeout27, u"Connection timeout. Please check whether the device is on", u"连接超时，请检查设备是否已连接", u"連接超時，請檢查裝置是否已開啟"},  // 27
    {&AuxiliaryCamera, u"Auxiliary camera", u"辅助摄像头", u"輔助攝像頭"},  // 28
    {&Resolution, u"Resolution", u"分辨率", u"解析度"},  // 29
    {&SearchingDevice30, u"Searching device...", u"正在查找展台设备...", u"正在尋找裝置..."},  // 30
    {&Menu, u"Menu", u"菜单", u"目錄"},  // 31
    {&Minimize, u"Minimize", u"最小化", u"最小化"},  // 32
    {&Board, u"Board", u"虚拟黑板", u"虛擬黑板"},  // 33
    {&Select34, u"Select", u"移动", u"移動"},  // 34
    {&Select35, u"Select", u"选择", u"選擇"},  // 35
    {&Pen36, u"Pen", u"批注", u"註解"},  // 36
    {&Eraser, u"Eraser", u"黑板擦", u"擦膠"},  // 37
    {&Rotate, u"Rotate", u"旋转", u"旋轉"},  // 38
    {&Freeze, u"Freeze", u"冻结", u"定格"},  // 39
    {&Unfreeze, u"Unfreeze", u"解冻", u"解除"},  // 40
    {&DelayCapt, u"DelayCapt..", u"延时拍照", u"延時拍攝"},  // 41
    {&SubCamera, u"SubCamera", u"副摄像头", u"副攝像頭"},  // 42
    {&Adjust, u"Adjust", u"调节", u"調節"},  // 43
    {&Hide, u"Hide", u"隐藏", u"隱藏"},  // 44
    {&Expand, u"Expand", u"展开", u"打開"},  // 45
    {&Compare, u"Compare", u"对比教学", u"對比教學"},  // 46
    {&Exit47, u"Exit", u"退出对比", u"退出對比"},  // 47
    {&SaveAs, u"Save As", u"另存为", u"另存為"},  // 48
    {&Help, u"Help", u"帮助", u"幫助"},  // 49
    {&Language, u"Language", u"语言", u"語言"},  // 50
    {&Toolbox, u"Toolbox", u"工具箱", u"工具箱"},  // 51
    {&ScreenRec, u"ScreenRec..", u"屏幕录制", u"螢幕錄影"},  // 52
    {&Feedback, u"Feedback", u"反馈建议", u"反饋建議"},  // 53
    {&About, u"About", u"关于我们", u"關於我們"},  // 54
    {&SimplifiedChinese, u"简体中文", u"简体中文", u"简体中文"},  // 55
    {&TraditionalChinese, u"繁體中文", u"繁體中文", u"繁體中文"},  // 56
    {&English, u"English", u"English", u"English"},  // 57
    {&QrScan, u"Qr scan", u"扫一扫", u"QR碼掃描"},  // 58
    {&Spotlight, u"Spotlight", u"聚光灯", u"聚光燈"},  // 59
    {&OCR, u"OCR", u"文字识别", u"文字辨識"},  // 60
    {&Quality, u"Quality", u"画     质", u"畫     質"},  // 61
    {&Device, u"Device", u"信 号 源", u"信 號 源"},  // 62
    {&Pixel, u"Pixel", u"像     素", u"像     素"},  // 63
    {&Clear64, u"Clear", u"清晰", u"清晰"},  // 64
    {&SuperClear, u"Super clear", u"超清", u"超清"},  // 65
    {&ChangeWiFi, u"Change\r\nWi-Fi", u"更换WIFI\r\n名称", u"更改Wi-Fi\r\n連接"},  // 66
    {&RavenorOrbivue67, u"Ravenor Orbivue", u"Ravenor Orbivue", u"Ravenor Orbivue"},  // 67
    {&WiFiSetupWizard, u"Wi-Fi Setup Wizard", u"Wifi设置助手", u"Wi-Fi設定精靈"},  // 68
    {&NoUsbNetworkCardDetected, u"No USB network card detected", u"没有检测到USB网卡", u"找不到USB網絡卡"},  // 69
    {&PleaseSelectTheWiFiFromTheList, u"Please select the Wi-Fi from the list. (Check it on the device)", u"请从列表框选择设备对应的WIFI名称\r\n(WIFI名称在展台的机身贴上)", u"請從列表中選擇對應的Wi-Fi名稱\r\n(Wi-Fi名稱貼在機身上)"},  // 70
    {&Connect, u"Connect", u"一键绑定", u"連接"},  // 71
    {&Notice72, u"Notice", u"提示", u"提示"},  // 72
    {&AbnormalConnection, u"Abnormal connection, \r\nplease check the USB cable connection, \r\nrestart system and try again", u"连接视频展台出现异常，请检查USB线连接状况，重启系统再试！", u"連接視頻展臺出現異常，請檢查USB線連接狀況，重啟系統再試！"},  // 73
    {&Check74, u"Check", u"故障检测", u"故障檢測"},  // 74
    {&Reconnect, u"Reconnect", u"重新连接", u"重新連接"},  // 75
    {&Close, u"Close", u"关闭", u"關閉"},  // 76
    {&FreezeVideo, u"Freeze Video", u"视频冻结", u"影像定格"},  // 77
    {&UnfreezeVideo, u"Unfreeze Video", u"视频解冻", u"解除定格"},  // 78
    {&DelayCapture, u"Delay capture", u"延时拍照", u"延時拍攝"},  // 79
    {&SelectedTiming, u"Selected timing", u"请选择定时时间", u"請選擇定時時間"},  // 80
    {&Seconds, u"seconds", u"秒", u"秒"},  // 81
    {&Exit82, u"Exit", u"退出拍照", u"退出拍照"},  // 82
    {&ShootCountdown, u"Shoot countdown", u"拍照倒计时", u"倒數拍攝計時"},  // 83
    {&OpenFiles, u"Open files", u"本地文件", u"開啟檔案"},  // 84
    {&ClickAgainToReturn, u"Click again to return", u"再次点击,返回展台", u"再按返回主畫面"},  // 85
    {&InsertPhoto, u"Insert Photo", u"点击拍照按钮记录图片", u"點擊拍攝"},  // 86
    {&OrImportPicturesLocally, u"Or import pictures locally", u"或从本地导入图片", u"或匯入圖片"},  // 87
    {&AppTitle, u"Ravenor Orbivue", u"Ravenor Orbivue", u"Ravenor Orbivue"},  // 88
    {&WaitingPicture, u"images\\waiting_en.png", u"images\\waiting_cn.png", u"images\\waiting_tc.png"},  // 89
    {&ScanBackPicture, u"images\\scan_back_en.png", u"images\\scan_back_cn.png", u"images\\scan_back_tc.png"},  // 90
    {&Ravenor, u"Ravenor", u"Ravenor", u"Ravenor"},  // 91
    {&DisplayUpTo4Windows, u"Display up to 4 windows", u"最多同时展示4个画面", u"最多同時展示4個畫面"},  // 92
    {&CanBeLinked, u"Can be linked", u"Can be linked", u"Can be linked"},  // 93
    {&CanNotBeLinked, u"Can not be linked", u"Can not be linked", u"Can not be linked"},  // 94
    {&Yes, u"Yes", u"Yes", u"Yes"},  // 95
    {&No, u"No", u"No", u"No"},  // 96
    {&ImageFile, u"Image file", u"图像文件", u"圖像文件"},  // 97
    {&OneX, u"1x", u"1x", u"1x"},  // 98
    {&TwoX, u"2x", u"2x", u"2x"},  // 99
    {&FourX, u"4x", u"4x", u"4x"},  // 100
    {&NineX, u"9x", u"9x", u"9x"},  // 101
    {&SixteenX, u"16x", u"16x", u"16x"},  // 102
    {&TurnLeft, u"Turn Left", u"左转", u"左轉"},  // 103
    {&TurnRight, u"Turn Right", u"右转", u"右轉"},  // 104
    {&ZoomIn, u"Zoom+", u"放大", u"放大"},  // 105
    {&ZoomOut, u"Zoom-", u"缩小", u"縮小"},  // 106
    {&Auto, u"Auto", u"自适应", u"自適應"},  // 107
    {&OneToOneDisplay, u"1:1 display", u"1:1显示", u"1:1顯示"},  // 108
    {&Arrow, u"Arrow", u"箭头", u"箭頭"},  // 109
    {&Pen110, u"Pen", u"画笔", u"畫筆"},  // 110
    {&Clear111, u"Clear", u"清除", u"清除"},  // 111
    {&OpenFile, u"OpenFile", u"打开图片", u"開啟相片"},  // 112
    {&Camera, u"Camera", u"摄像头", u"攝像頭"},  // 113
    {&Comparision, u"Comparision", u"对比", u"對比"},  // 114
    {&SelfCheckTitle, u"故障检测", u"故障检测", u"故障檢測"},  // 115
    {&SelfCheckDescription, u"全面检测软件无法正常使用的问题", u"全面检测软件无法正常使用的问题", u"全面檢測軟件無法正常使用的問題"},  // 116
    {&SelfCheckChecking, u"正在检测......", u"正在检测......", u"正在檢測......"},  // 117
    {&SelfCheckWaiting, u"等待检测。", u"等待检测。", u"等待檢測。"},  // 118
    {&SelfCheckHardware119, u"检查展台连接线是否已插好，展台硬件是否正常工作。", u"检查展台连接线是否已插好，展台硬件是否正常工作。", u"檢查展台連接線是否已插好，展台硬件是否正常工作。"},  // 119
    {&SelfCheckHardwareOk, u"硬件连接正常。", u"硬件连接正常。", u"硬件連接正常。"},  // 120
    {&SelfCheckHardwareFault, u"展台硬件连接异常，请检查USB口与设备状况。", u"展台硬件连接异常，请检查USB口与设备状况。", u"展台硬件連接異常，請檢查USB口與設備狀況。"},  // 121
    {&SelfCheckGraphics122, u"检查显卡驱动是否正确安装。", u"检查显卡驱动是否正确安装。", u"檢查顯卡驅動是否正確安裝。"},  // 122
    {&SelfCheckGraphicsOk, u"显卡驱动正常。", u"显卡驱动正常。", u"顯卡驅動正常。"},  // 123
    {&SelfCheckGraphicsFault, u"显卡驱动异常，请修复后重试。", u"显卡驱动异常，请修复后重试。", u"顯卡驅動異常，請修復後重試。"},  // 124
    {&SelfCheckCamera125, u"检查展台摄像头是否被其它工具占用。", u"检查展台摄像头是否被其它工具占用。", u"檢查展台攝像頭是否被其它工具佔用。"},  // 125
    {&SelfCheckCameraOk, u"摄像头调用正常。", u"摄像头调用正常。", u"攝像頭調用正常。"},  // 126
    {&SelfCheckCameraFault, u"摄像头调用异常，请修复后重试。", u"摄像头调用异常，请修复后重试。", u"攝像頭調用異常，請修復後重試。"},  // 127
    {&SelfCheckSoftware128, u"检查软件是否完整安装，或是否为最新版。", u"检查软件是否完整安装，或是否为最新版。", u"檢查軟件是否完整安裝，或是否為最新版。"},  // 128
    {&SelfCheckSoftwareOk, u"软件安装正常。", u"软件安装正常。", u"軟件安裝正常。"},  // 129
    {&SelfCheckSoftwareFault, u"软件安装异常，请修复后重试。", u"软件安装异常，请修复后重试。", u"軟件安裝異常，請修復後重試。"},  // 130
    {&SelfCheckScan, u"扫一扫", u"扫一扫", u"掃一掃"},  // 131
    {&SelfCheckFollow, u"关注服务号", u"关注服务号", u"關注服務號"},  // 132
    {&SelfCheckHotline, u"全国服务热线", u"全国服务热线", u"全國服務熱線"},  // 133
    {&SelfCheckDone, u"检测完成，请按照提示进行修复。", u"检测完成，请按照提示进行修复。", u"檢測完成，請按照提示進行修復。"},  // 134
    {&SelfCheckRestart, u"修复完成后，请重启软件", u"修复完成后，请重启软件", u"修復完成後，請重啟軟件"},  // 135
    {&SelfCheckHardwareItem, u"硬件连接", u"硬件连接", u"硬件連接"},  // 136
    {&SelfCheckGraphicsItem, u"显卡驱动", u"显卡驱动", u"顯卡驅動"},  // 137
    {&SelfCheckCameraItem, u"摄像头占用", u"摄像头占用", u"攝像頭佔用"},  // 138
    {&SelfCheckSoftwareItem, u"软件版本", u"软件版本", u"軟件版本"},  // 139
    {&SelfCheckHardware140, u"检查展台连接线是否已插好，展台硬件是否正常工作。", u"检查展台连接线是否已插好，展台硬件是否正常工作。", u"檢查展台連接線是否已插好，展台硬件是否正常工作。"},  // 140
    {&SelfCheckGraphics141, u"检查显卡驱动是否正确安装。", u"检查显卡驱动是否正确安装。", u"檢查顯卡驅動是否正確安裝。"},  // 141
    {&SelfCheckCamera142, u"检查展台摄像头是否被其它工具占用。", u"检查展台摄像头是否被其它工具占用。", u"檢查展台攝像頭是否被其它工具佔用。"},  // 142
    {&SelfCheckSoftware143, u"检查软件是否完整安装，或是否为最新版。", u"检查软件是否完整安装，或是否为最新版。", u"檢查軟件是否完整安裝，或是否為最新版。"},  // 143
    {&EnterTheBoard, u"Enter the board", u"进入黑板", u"進入黑板"},  // 144
    {&DoYouWantToEnterTheBoard, u"Do you want to enter the board?", u"是否进入虚拟黑板？", u"是否進入虛擬黑板？"},  // 145
    {&OK, u"OK", u"确定", u"確定"},  // 146
    {&Cancel, u"Cancel", u"取消", u"取消"},  // 147
    {&OpenFolder, u"OpenFolder", u"打开目录", u"開啟目錄"},  // 148
    {&Exit149, u"Exit", u"退出", u"離開"},  // 149
    {&Capture, u"Capture", u"拍照", u"拍攝"},  // 150
    {&Format, u"Format", u"图片格式", u"圖片格式"},  // 151
    {&PictureFormatForThePhoto, u"Picture format for the photo: ", u"请选择拍照的图片格式：", u"請選擇拍攝的圖片格式："},  // 152
    {&Directory, u"Directory", u"自定义目录", u"儲存位置"},  // 153
    {&PhotoStorageDirectory, u"Photo storage directory", u"拍照存储目录", u"拍攝儲存位置"},  // 154
    {&VideoStorageDirectory, u"Video storage directory", u"录像存储目录", u"影像儲存位置"},  // 155
    {&DrawingStorageDirectory, u"Drawing storage directory", u"绘图存储目录", u"註解儲存位置"},  // 156
    {&Default, u"Default", u"默认", u"預設"},  // 157
    {&Custom, u"Custom", u"自定义", u"自訂"},  // 158
    {&Version, u"Version", u"版本", u"版本"},  // 159
    {&Manual, u"Manual", u"操作指南", u"操作指南"},  // 160
    {&Error, u"Error", u"错误", u"錯誤"},  // 161
    {&NoCameraCanBeFound, u"No camera can be found. Please check the USB cable and plug it. Try again...", u"找不到摄像头，请检查USB线并插好，然后重试...", u"找不到攝像頭，請檢查USB線並插好，然後重試..."},  // 162
    {&Check163, u"Check", u"检测", u"檢測"},  // 163
    {&PleaseInstallTheSoftwareCorrectly164, u"\tPlease install the software correctly！\t", u"\t请正确安装软件！\t", u"\t請正確安裝軟件！\t"},  // 164
    {&InvalidPhotoStorageDirectory, u"Invalid photo storage directory!", u"无效的拍照存储目录!", u"無效的拍照存儲目錄!"},  // 165
    {&InvalidRecordStorageDirectory, u"Invalid record storage directory!", u"无效的录像存储目录!", u"無效的錄像存儲目錄!"},  // 166
    {&Maximum16WindowsAllowed, u"\tMaximum 16 windows allowed!\t", u"\t最大允许16个窗口!\t", u"\t最大允許16個窗口!\t"},  // 167
};

// Same text in every language and assigned on every SetLanguage: the title,
// which a second start looks for, and the words of the Wi-Fi network records.
constexpr int kCommonEntries[] = {88, 93, 94, 95, 96};

// Linear search over the five numbers, run for each entry on a language change. It keeps the two
// loops of SetLanguage from assigning an entry twice.
bool IsCommon(int number) {
  for (int n : kCommonEntries)
    if (n == number) return true;
  return false;
}

// Written on the GUI thread; atomic because any thread may ask.
std::atomic<int> currentLanguage{-1};

}  // namespace

std::u16string* LanguageTexts::Entry(int number) {
  // Numbers start at 1, so 0 and 168 both give null, and callers have to check.
  if (number < 1 || number > kLanguageTextCount) return nullptr;
  // The index is the number minus one: 1 gives kRows[0], &Dynamic, and 167 gives kRows[166]. The
  // pointer stays good while the globals live, but its text changes with the language.
  return kRows[number - 1].entry;
}

// Copies one column of kRows into the global strings. A pointer or reference to an entry sees the
// new text; copies that windows took earlier keep the old one.
void SetLanguage(int language) {
  // Corrected before any use as an index: 7 or -1 becomes 0, English, so text[language] stays
  // within its three elements.
  if (language < ulEnglish || language > ulTraditionalChinese) language = ulEnglish;
  // Runs before the same-language test, so the common entries are set again even when nothing else
  // is.
  for (int n : kCommonEntries) *kRows[n - 1].entry = kRows[n - 1].text[language];
  // Compared after the range correction, so SetLanguage(9) while English is set also ends here.
  // Entries outside kCommonEntries then stay as they are, even if other code has altered them. The
  // starting -1 matches no valid language, so the first call goes on.
  if (language == currentLanguage.load()) return;
  // Stored before the other strings are filled, so a thread that reads the new number cannot take
  // it as a sign that the texts are ready.
  currentLanguage.store(language);
  // Going from 0 to 1, for instance, turns entry 13 from "Zoom" into 缩放; 88 and 93 to 96 are
  // skipped as already assigned.
  for (int n = 1; n <= kLanguageTextCount; ++n)
    if (!IsCommon(n)) *kRows[n - 1].entry = kRows[n - 1].text[language];
}

// Also -1 after InitLanguageTexts or FreeLanguageTexts, a value that must not be used as a column
// index.
int GetLanguage() { return currentLanguage.load(); }

void InitLanguageTexts() {
  // clear() empties the strings but need not give back their memory; FreeLanguageTexts swaps for
  // that reason.
  for (const LanguageRow& row : kRows) row.entry->clear();
  // Belongs with the clearing: with the old number kept, SetLanguage for the same language would
  // return early and leave all but the common entries empty.
  currentLanguage.store(-1);
}

void FreeLanguageTexts() {
  // Each entry trades its buffer for that of an empty temporary, which is destroyed at the end of
  // the statement and frees the old text. The strings themselves stay usable.
  for (const LanguageRow& row : kRows) std::u16string().swap(*row.entry);
  // Lets a later SetLanguage fill the whole table again.
  currentLanguage.store(-1);
}
