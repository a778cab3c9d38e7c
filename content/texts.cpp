// UTF-8 source: the Chinese texts are written as they are shown.
#include <string>
#include <utility>

#include "content/texts.h"

namespace vexil {

namespace {

// One key in every language, so the three tables cannot drift apart in their keys.
struct TextRow {
  // The identifier under which all three languages store the row. It must differ from row to row:
  // the tables are filled by assignment, so of two rows with the same key the later one silently
  // wins in every language.
  const char* key;
  // Copied as it stands, like the two fields below: a marker such as {rank} in olrk, or the
  // trailing blank of uol, arrives in the table unchanged.
  const char* en;
  // An empty string still makes an entry: zhtw holds the key ini52 with no text, which differs
  // from having no such key at all, as in the empty fr table.
  const char* zhtw;
  // The rows are initialised by position and all four fields have one type, so swapping this text
  // with the one before it still compiles and puts simplified characters into the traditional
  // table.
  const char* zhcn;
};

// The Chinese tutorial puts each of the two-line sentences of ini5 and ini6 on its first
// line, leaving the second empty.
constexpr TextRow kRows[] = {
    {"ini1", "This is a ball.", "這是一顆球.", "这是一颗球."},
    {"ini1c", "Great.", "很好.", "很好."},
    {"ini2", "This is an obstacle.", "這是一個障礙物.", "这是一个障碍物."},
    {"ini2c", "Great.", "很好.", "很好."},
    {"ini3", "Drag the ball around.", "拖動這顆球四處移動.", "拖动这颗球四处移动."},
    {"ini4", "For every obstacle dodged,", "每躲過一個障礙物,", "每躲过一个障碍物,"},
    {"ini42", "you get an obstacle token.", "就能獲得一個障礙代幣.", "就能获得一个障碍代币."},
    {"ini4c", "Sure.", "好的.", "好的."},
    {"ini5", "Time tokens are earned", "玩得越久獲得的時間代幣會越多.",
     "玩得越久获得的时间代币会越多."},
    {"ini52", "by playing the game more.", "", ""},
    {"ini5c", "Sure.", "好的.", "好的."},
    {"ini6", "Tokens can be used to purchase", "代幣可以用來購買升級和道具.",
     "代币可以用来购买升级和道具."},
    {"ini62", "upgrades and powerups.", "", ""},
    {"ini6c", "Great.", "很好.", "很好."},
    {"ini7", "Here are 200 free obstacle tokens!", "送你200個免費障礙代幣!",
     "送你200个免费障碍代币!"},
    {"ini81", "Double-tap anywhere to teleport", "雙擊任意位置即可瞬間移動",
     "双击任意位置即可瞬间移动"},
    {"ini82", "Double-tap somewhere else", "雙擊另一個位置", "双击另一个位置"},
    {"ini83", "Double-tap again", "再雙擊一次", "再双击一次"},
    {"ini84", "Double-tap to continue.", "雙擊以繼續.", "双击以继续."},
    {"ini851", "Every teleportation costs", "每次瞬間移動需花費", "每次瞬间移动需花费"},
    {"ini852", "10 obstacle tokens.", "10個障礙代幣.", "10个障碍代币."},
    {"st", "Start Game", "開始遊戲", "开始游戏"},
    {"hs", "High Scores", "最高紀錄", "计分榜"},
    {"qg", "Quit Vexil?", "確定要退出?", "确定要退出?"},
    {"y", "Yes", "是", "是"},
    {"n", "No", "否", "否"},
    {"got", "This Round", "遊戲結束", "游戏结束"},
    {"goe", "Earned", "獲得", "获得"},
    {"gor", "Play Again", "再玩一次", "再玩一次"},
    {"gottu", "Tap to Upgrade", "點擊升級", "点击升级"},
    {"ra", "Rate Vexil!", "評論!", "评论!"},
    {"uot", "Upgrades", "升級", "升级"},
    // The screens append the tier number after the blank.
    {"uol", "Tier ", "等級 ", "等级 "},
    {"uot1", "Slow Down Duration", "減速持續時間", "减速持续时间"},
    {"uot2", "Frenzy Mode Duration", "狂熱模式持續時間", "狂热模式持续时间"},
    {"uot3", "Powerup Spawn Rate", "道具出現頻率", "道具出现频率"},
    {"uot4", "Score Multiplier", "分數倍率", "分数倍率"},
    {"uoo1", "Decrease Ball Size", "縮小球的尺寸", "缩小球的尺寸"},
    {"uoo2", "Decrease Obstacle Size", "縮小障礙物尺寸", "缩小障碍物尺寸"},
    {"uoo3", "Lives", "生命", "生命"},
    // On the price button of a tier that is the highest there is.
    {"uom", "Max", "最高", "最高"},
    {"ac", "Achievements", "任務", "任务"},
    {"acg", "Achievement Unlocked!", "任務達成!", "任务达成!"},
    {"ac1", "First Upgrade", "首次升級", "首次升级"},
    {"ac2", "Perfect 100", "完美100", "完美100"},
    {"ac3", "Perfect 200", "完美200", "完美200"},
    {"ac4", "Superb Reflexes", "超凡反應", "超凡反应"},
    {"ac5", "Lucky", "幸運", "幸运"},
    {"ac6", "Skilled", "高手", "高手"},
    {"ac7", "Slow as Snail", "慢如蝸牛", "慢如蜗牛"},
    {"ac8", "Frenzy Crazy", "狂熱瘋子", "狂热疯子"},
    {"ac9", "A Thousand", "一千分", "一千分"},
    {"ac1d", "Buy an upgrade.", "購買一項升級.", "购买一项升级."},
    {"ac2d", "Reach exactly 100 points.", "剛好得到100分.", "刚好得到100分."},
    {"ac3d", "Reach exactly 200 points.", "剛好得到200分.", "刚好得到200分."},
    {"ac4d", "Die during obstacle slow down.", "在障礙物減速期間死亡.", "在障碍物减速期间死亡."},
    {"ac5d", "Don't move the ball for 10 seconds without dying.", "連續10秒不移動球且不死亡.",
     "连续10秒不移动球且不死亡."},
    {"ac6d", "Don't move the ball for 20 seconds without dying.", "連續20秒不移動球且不死亡.",
     "连续20秒不移动球且不死亡."},
    {"ac7d", "Collect five obstacle slow-downs in a row.", "連續收集五個障礙物減速道具.",
     "连续收集五个障碍物减速道具."},
    {"ac8d", "Collect five frenzy power-ups in a row.", "連續收集五個狂熱道具.",
     "连续收集五个狂热道具."},
    {"ac9d", "Get a score of 1000 or higher.", "得到1000分或以上.", "得到1000分或以上."},
    {"sst", "Settings", "設定", "设置"},
    {"ssw", "Light", "淺色", "浅色"},
    {"ssd", "Dark", "深色", "深色"},
    {"ssg", "Gold", "金色", "金色"},
    {"ssrh", "Clear Scores", "清除最高紀錄", "清除计分榜"},
    {"sshc", "High Contrast", "高對比", "高对比"},
    {"ssltr", "Ball on Right", "球在右邊", "球在右边"},
    {"ssrtl", "Ball on Left", "球在左邊", "球在左边"},
    {"sswr", "Warning", "警告", "警告"},
    // Two blanks after the question mark, as the alert has always shown it.
    {"ssrhc", "Clear local high scores?  Online leaderboards will remain uneffected.",
     "確定要清除最高紀錄?  Game Center不會受到影響。",
     "确定要清除计分榜? Game Center 不会受到影响."},
    {"crt", "Credits", "關於", "关于"},
    {"crth", "Special thanks to the people that played Vexil from the beginning :)",
     "特別感謝從一開始就玩Vexil的玩家們 :)", "特别感谢从一开始就玩Vexil的玩家们 :)"},
    {"ftt", "Free tokens!", "免費代幣!", "免费代币!"},
    {"ftv", "Watch a short video", "觀看一段短片", "观看一段短片"},
    {"fttr", "Get 4 time tokens for free", "免費獲得4個時間代幣", "免费获得4个时间代币"},
    {"ftor", "Get 30 obstacle tokens for free", "免費獲得30個障礙代幣", "免费获得30个障碍代币"},
    {"ftha", "Here are your tokens!", "這是你的代幣!", "这是你的代币!"},
    {"ftvi", "Video is loading...", "影片載入中...", "视频加载中..."},
    {"ftcn", "Connection not available", "無法連線", "无法连接"},
    {"ftcc", "Check your Internet connection and try again.", "請檢查你的網路連線後再試一次.",
     "请检查你的网络连接后再试一次."},
    {"stor", "One obstacle token for every obstacle dodged", "每躲過一個障礙物可獲得一個障礙代幣",
     "每躲过一个障碍物可获得一个障碍代币"},
    {"sttr", "One time token for every minute played", "每玩一分鐘可獲得一個時間代幣",
     "每玩一分钟可获得一个时间代币"},
    // The desktop's own game service shows its views in these words.
    {"lbt", "Leaderboard", "排行榜", "排行榜"},
    {"lbn", "No score yet", "還沒有分數", "还没有分数"},
    {"acn", "No achievements yet", "還沒有達成任務", "还没有达成任务"},
    {"tocl", "Tap outside to close", "點擊外面即可關閉", "点击外面即可关闭"},
    // Vexil Online's views and settings; each {name} is filled in by the view.
    {"olld", "Loading…", "載入中…", "加载中…"},
    {"oloff", "Offline: the board of {time}", "離線: {time} 的排行榜", "离线: {time} 的排行榜"},
    {"olofn", "Offline: no board to show yet", "離線: 還沒有排行榜可顯示",
     "离线: 还没有排行榜可显示"},
    {"olrk", "You: {rank} of {players}", "你的排名: 第{rank}名, 共{players}名",
     "你的排名: 第{rank}名, 共{players}名"},
    {"olnv", "No verified score of yours yet", "你還沒有通過驗證的分數", "你还没有通过验证的分数"},
    {"olck", "Checking…", "驗證中…", "验证中…"},
    {"olrj", "Rejected: {reason}", "未通過: {reason}", "未通过: {reason}"},
    {"olun", "Not counted: {reason}", "不計分: {reason}", "不计分: {reason}"},
    {"olw", "Watch", "觀看", "观看"},
    {"olwl", "Loading the run…", "載入這一局…", "加载这一局…"},
    {"olwe", "Cannot watch: {reason}", "無法觀看: {reason}", "无法观看: {reason}"},
    {"olan", "Player {player}", "玩家 {player}", "玩家 {player}"},
    {"olao", "Offline: what this device keeps", "離線: 這台裝置上的紀錄", "离线: 这台设备上的记录"},
    {"olon", "Online", "線上", "在线"},
    {"olnm", "Name", "名稱", "名称"},
    {"olne0", "Enter to save", "按 Enter 儲存", "按 Enter 保存"},
    {"olne1", "A name must be text", "名稱必須是文字", "名称必须是文字"},
    {"olne2", "A name needs at least 1 character", "名稱至少要有1個字", "名称至少要有1个字"},
    {"olne3", "A name has at most 20 characters", "名稱最多20個字", "名称最多20个字"},
    {"olne4", "A name holds only printable characters", "名稱只能有可顯示的字元",
     "名称只能有可显示的字符"},
    {"olne5", "A name does not start or end with a space", "名稱的開頭和結尾不能是空格",
     "名称的开头和结尾不能是空格"},
    {"olns", "Saving…", "儲存中…", "保存中…"},
    {"olnk", "Saved", "已儲存", "已保存"},
    {"olnf", "Not saved: {reason}", "未儲存: {reason}", "未保存: {reason}"},
    {"ap131", "Sorry for delivering this update so late.", "很抱歉這麼晚才推出這次更新.",
     "很抱歉这么晚才推出这次更新."},
    {"ap132", "We're giving you 2400 ob. tokens to make up for that.",
     "我們送你2400個障礙代幣作為補償.", "我们送你2400个障碍代币作为补偿."},
    {"ap133", "Thanks for your patience and continued support.", "感謝你的耐心與一直以來的支持.",
     "感谢你的耐心与一直以来的支持."},
};

}  // namespace

// Fills the three written languages side by side from kRows, then adds the credits, which depend
// on the build settings and so cannot stand in the constexpr rows. Each call builds fresh tables,
// and later changes to the settings do not reach a result already returned.
std::map<std::string, TextTable> buildTextTables(const BuildSettings& settings) {
  // A further language with texts of its own needs a table here, a column in TextRow, an
  // assignment in the loop, its credit lines and an entry in the returned map.
  TextTable en, zhtw, zhcn;
  // One pass serves all languages, so a row lands in all three tables or in none. The row y, for
  // example, gives Yes to en and 是 to both zhtw and zhcn.
  for (const TextRow& row : kRows) {
    en[row.key] = row.en;
    zhtw[row.key] = row.zhtw;
    zhcn[row.key] = row.zhcn;
  }

  // The credits name people from the build settings; the Chinese font line names both
  // fonts the Chinese text is drawn with, and no designer.
  en["crm"] = settings.makerName + " - Art, Programming, and Music";
  // The keys crm, crmo and crf do not occur in kRows, so these assignments add entries. They run
  // after the loop, so if a row ever used one of these keys, the text built here would replace it.
  en["crmo"] = settings.conceptName + " - Concept";
  // The designer's name closes the line, so an empty setting would leave it ending in "by" and a
  // blank.
  en["crf"] = "Font used: Josefin Sans by " + settings.fontDesigner;
  // The Chinese tables take the separate Zh names from the settings, and the words after the name
  // follow each script: 程式和音樂 here, 程序和音乐 in zhcn.
  zhtw["crm"] = settings.makerNameZh + " - 美術、程式和音樂";
  zhtw["crmo"] = settings.conceptNameZh + " - 創意";
  // No setting enters this line, so it is the same in every build. A change of the Chinese fonts
  // has to be made here and in the zhcn line by hand.
  zhtw["crf"] = "字體: Josefin Sans, Droid Sans";
  zhcn["crm"] = settings.makerNameZh + " - 美术、程序和音乐";
  // There is no fallback to the English name: with conceptNameZh empty, this line would begin with
  // the blank and the dash.
  zhcn["crmo"] = settings.conceptNameZh + " - 创意";
  zhcn["crf"] = "字体: Josefin Sans, Droid Sans";

  // The moves empty the local tables into the pairs, so en, zhtw and zhcn must not be read after
  // this. The codes fr and es are present but hold no keys, so finding a language in the map does
  // not mean that it has texts. Being a std::map, the result iterates as en, es, fr, zhcn, zhtw,
  // not in the order written here.
  return {{"en", std::move(en)},
          {"zhtw", std::move(zhtw)},
          {"zhcn", std::move(zhcn)},
          {"fr", {}},
          {"es", {}}};
}

}  // namespace vexil
