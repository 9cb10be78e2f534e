// The desk example's movie: a round badge that stays a circle when the
// window takes its shape, with a button that switches the shape.
import flash.Lib;
import flash.display.Sprite;
import flash.events.MouseEvent;
import flash.text.TextField;
import flash.text.TextFieldAutoSize;
import flash.text.TextFormat;
import flash.text.TextFormatAlign;

class Main {
  static inline var SIZE = 320;

  static function label(text:String, size:Int, colour:Int):TextField {
    var field = new TextField();
    var format = new TextFormat("_sans", size, colour, true);
    format.align = TextFormatAlign.CENTER;
    field.defaultTextFormat = format;
    field.autoSize = TextFieldAutoSize.CENTER;
    field.selectable = false;
    field.mouseEnabled = false;
    field.text = text;
    return field;
  }

  static function main() {
    var root = Lib.current;
    var badge = new Sprite();
    badge.graphics.lineStyle(6, 0xFFE680);
    badge.graphics.beginFill(0x1E5AA8);
    badge.graphics.drawCircle(SIZE / 2, SIZE / 2, SIZE / 2 - 8);
    badge.graphics.endFill();
    root.addChild(badge);

    var title = label("Plumet Desk", 30, 0xFFFFFF);
    title.x = (SIZE - title.width) / 2;
    title.y = 90;
    root.addChild(title);

    var hint = label("Right-click the tray icon", 14, 0xFFE680);
    hint.x = (SIZE - hint.width) / 2;
    hint.y = 140;
    root.addChild(hint);

    var button = new Sprite();
    button.graphics.beginFill(0xFFC020);
    button.graphics.drawRoundRect(0, 0, 160, 48, 20, 20);
    button.graphics.endFill();
    var caption = label("Change shape", 18, 0x1E2A50);
    caption.x = (160 - caption.width) / 2;
    caption.y = (48 - caption.height) / 2;
    button.addChild(caption);
    button.buttonMode = true;
    button.x = (SIZE - 160) / 2;
    button.y = 200;
    button.addEventListener(MouseEvent.CLICK, function(_) Lib.fscommand("Ember_Run", "Toggle"));
    root.addChild(button);
  }
}
