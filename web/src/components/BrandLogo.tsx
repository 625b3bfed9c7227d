// The Tolvo mark, a 512 px image drawn as a small square.
import mark from "../assets/tolvo-mark.png";

export function BrandLogo({ size = 22 }: { size?: number }) {
  return (
    <img src={mark} alt="Tolvo" width={size} height={size} className="shrink-0 object-contain" draggable={false} />
  );
}
