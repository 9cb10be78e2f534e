// The start-up benchmark's movie: one frame that fills the stage and tells
// the projector at once that it runs.
import flash.Lib;

class Main {
  static function main() {
    var stage = Lib.current.graphics;
    stage.beginFill(0x30A050);
    stage.drawRect(0, 0, 320, 240);
    stage.endFill();
    Lib.fscommand("Ember_Run", "Started");
  }
}
