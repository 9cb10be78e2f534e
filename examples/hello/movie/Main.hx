// The example movie: a title on a blue stage and a button that runs the
// project's "Hello" script through the projector.
import flash.Lib;
import flash.display.Sprite;
import flash.events.MouseEvent;
import flash.text.TextField;
import flash.text.TextFieldAutoSize;
import flash.text.TextFormat;
import flash.text.TextFormatAlign;

class Main {
  static inline var STAGE_WIDTH = 550;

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

  static function button(caption:String):Sprite {
    var button = new Sprite();
    button.graphics.lineStyle(3, 0xFFFFFF);
    button.graphics.beginFill(0xFFC020);
    button.graphics.drawRoundRect(0, 0, 200, 60, 24, 24);
    button.graphics.endFill();
    var text = label(caption, 22, 0x1E2A50);
    text.x = (200 - text.width) / 2;
    text.y = (60 - text.height) / 2;
    button.addChild(text);
    button.buttonMode = true;
    return button;
  }

  static function main() {
    var root = Lib.current;
    var sun = new Sprite();
    sun.graphics.beginFill(0xFFE680);
    sun.graphics.drawCircle(0, 0, 48);
    sun.graphics.endFill();
    sun.x = STAGE_WIDTH / 2;
    sun.y = 90;
    root.addChild(sun);

    var title = label("Hello from Plumet", 36, 0xFFFFFF);
    title.x = (STAGE_WIDTH - title.width) / 2;
    title.y = 160;
    root.addChild(title);

    var hello = button("Say hello");
    hello.x = (STAGE_WIDTH - hello.width) / 2;
    hello.y = 260;
    hello.addEventListener(MouseEvent.CLICK, function(_) Lib.fscommand("Ember_Run", "Hello"));
    root.addChild(hello);

    Lib.fscommand("Ember_Trace", "loaded");
  }
}
