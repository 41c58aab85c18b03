// A labelled group of radio buttons, one per choice, as the dialogs show them.
interface Props<T extends string> {
  legend: string;
  name: string;
  choices: ReadonlyArray<[T, string]>;
  chosen: T | null;
  onChoose: (value: T) => void;
}

export function Choices<T extends string>({ legend, name, choices, chosen, onChoose }: Props<T>) {
  return (
    <fieldset class="feedback-choices">
      <legend class="field-label">{legend}</legend>
      {choices.map(([value, label]) => (
        <label class="feedback-choice" key={value}>
          <input
            type="radio"
            name={name}
            value={value}
            checked={chosen === value}
            onChange={() => onChoose(value)}
          />
          {label}
        </label>
      ))}
    </fieldset>
  );
}
